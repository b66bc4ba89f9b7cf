/*
 * Turns the current theme's files and dictionaries into images, colours, rectangles and small
 * built-in pages. The theme is asked again at each call and nothing is cached here, so answers
 * follow a change of theme. Image lookups run from GetImageFromPath, which chooses between plain
 * and double-resolution names, down to DoGetImageFromPath, which fetches and decodes the bytes;
 * backgrounds first find their path among a skin's items. Master colours run through
 * ColorFromString to the hex reader, and the dialogs and splashes are wrapped into pages by
 * Dialog.
 */
#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/MainQueue.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

using nlohmann::json;

namespace LMThemeLookups {

namespace {

constexpr const char* kThemePrefix = "theme://";

const json* Master()
{
    return LMTheming::SharedInstance().GetMasterDictionary();
}

// Points into the master dictionary, so the result is good only while that dictionary stays
// unchanged. Null covers a missing dictionary, one that is no object, and a missing key.
const json* MasterValue(const char* key)
{
    const json* master = Master();
    if (!master || !master->is_object())
        return nullptr;
    auto it = master->find(key);
    return it == master->end() ? nullptr : &*it;
}

// A master colour: a missing or refused text is black.
Color MasterColour(const char* key)
{
    const json* value = MasterValue(key);
    if (!value || !value->is_string())
        return Color::Rgba(0, 0, 0, 1);
    // ColorFromString first tries the text as another master key, so an entry can name a shared
    // colour instead of spelling out its digits.
    return ColorFromString(value->get<std::string>()).value_or(Color::Rgba(0, 0, 0, 1));
}

// An integer that a number or a text holds (0 for anything else).
int IntegerOf(const json* value)
{
    if (!value)
        return 0;
    // A fraction is cut toward zero, so 24.9 gives 24. A text is read up to its first character
    // that is no digit: "24px" gives 24, "abc" gives 0.
    if (value->is_number())
        return int(value->get<double>());
    if (value->is_string())
        return std::atoi(value->get<std::string>().c_str());
    return 0;
}

// Reads two hex digits as a channel from 0 to 1: "80" is 8 * 16 + 0 = 128, and 128 / 255 is about
// 0.5. The index isn't checked here; ColorFromRGBString tests the text's length before it calls.
float HexPair(const std::string& text, size_t at)
{
    int value = 0;
    for (size_t i = at; i < at + 2; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0.0f;  // an unreadable pair counts as 0
        value = value * 16 + digit;
    }
    return float(value) / 255.0f;
}

// Null stands for a missing skin, a skin that is no object and "items" that is no array, so
// callers need one test before they loop.
const json* Items(const json* skin)
{
    if (!skin || !skin->is_object())
        return nullptr;
    auto it = skin->find("items");
    return it != skin->end() && it->is_array() ? &*it : nullptr;
}

bool SkinExists(const char* name)
{
    return LMTheming::SharedInstance().GetSkinDescription(name, false) != nullptr;
}

// Matches anywhere in the text and in either case, not just at the extension.
bool ContainsPng(const std::string& text)
{
    std::string lower = text;
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("png") != std::string::npos;
}

// Writes the double-resolution file at half size as the plain one, then drops it.
void ResizeThemeImage(const std::string& plain, const std::string& doubled)
{
    std::shared_ptr<Image> image = DoGetImageFromPath(doubled, true);
    if (!image)
        return;
    const Size size = image->GetSize();
    // Odd sizes round down, 101 x 61 to 50 x 30. A side of 1 becomes 0, for which ResizeImage
    // answers null, and both files stay as they were.
    std::shared_ptr<Image> half = ResizeImage(image, {0, 0, std::floor(size.width / 2), std::floor(size.height / 2)});
    if (!half)
        return;
    const std::string root = LMTheming::SharedInstance().CurrentThemePath();
    if (root.empty())
        return;
    const std::string target = root + "/" + plain;
    // Written beside the target and then renamed, so that a lookup doesn't meet a half-written
    // plain file. The doubled file is removed only once the plain one is in place; after a failure
    // it is still there to be used.
    const std::string temporary = target + ".tmp";
    if (cairo_surface_write_to_png(half->Surface(), temporary.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        return;
    }
    if (std::rename(temporary.c_str(), target.c_str()) == 0)
        std::remove((root + "/" + doubled).c_str());
}

// Takes the element by value so that it can add the type to its own copy; the same type also
// becomes the page's "uitype".
std::shared_ptr<LMUIDescription> Dialog(json element, const char* type)
{
    element["type"] = type;
    return UIDescriptionForElement(element, type);
}

}  // namespace

// --- images ------------------------------------------------------------------------------------------------

std::string At2xStringFromPath(const std::string& path)
{
    std::string name = path;
    if (LMTheming::SharedInstance().CurrentThemeIsHttp()) {
        // The extension of the address's path, not of its query.
        const size_t query = name.find_first_of("?#");
        const std::string before = query == std::string::npos ? name : name.substr(0, query);
        const std::string after = query == std::string::npos ? std::string() : name.substr(query);
        const size_t dot = before.rfind('.');
        const size_t slash = before.rfind('/');
        // A last dot that stands before the last slash belongs to a folder, so "v1.2/logo" has no
        // extension and becomes "v1.2/logo@2x".
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return before + "@2x" + after;
        return before.substr(0, dot) + "@2x" + before.substr(dot) + after;
    }
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + "@2x";
    return name.substr(0, dot) + "@2x" + name.substr(dot);
}

// Null covers an empty path, for which the theme isn't asked, as well as a file that is missing or
// has no bytes.
std::shared_ptr<Image> DoGetImageFromPath(const std::string& path, bool autoUnzip, bool reportErrors)
{
    if (path.empty())
        return nullptr;
    std::optional<std::string> bytes =
        LMTheming::SharedInstance().GetDataFromThemeForFilePath(path, autoUnzip, reportErrors);
    if (!bytes || bytes->empty())
        return nullptr;
    return Image::FromPngData(*bytes);
}

// Goes through the list twice. The first pass asks for every path with unzipping off and without
// error reports, so a later path that is found this way wins over an earlier one that needs
// unzipping.
std::shared_ptr<Image> GetImageFromPaths(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (std::shared_ptr<Image> image = DoGetImageFromPath(path, false, false))
            return image;
    // Only the last path may report an error, so a missing image isn't reported once for each name
    // tried.
    for (size_t i = 0; i < paths.size(); ++i)
        if (std::shared_ptr<Image> image = DoGetImageFromPath(paths[i], true, i + 1 == paths.size()))
            return image;
    return nullptr;
}

std::shared_ptr<Image> GetImageFromPath(const std::string& path)
{
    if (path.empty())
        return nullptr;
    std::string plain = path;
    const size_t prefix = plain.find(kThemePrefix);
    if (prefix != std::string::npos)
        plain.erase(prefix, std::char_traits<char>::length(kThemePrefix));
    const std::string doubled = At2xStringFromPath(plain);
    LMTheming& theme = LMTheming::SharedInstance();
    // The doubled name comes first here, with the plain one as fallback.
    if (theme.DeviceIsDoubleResolution())
        return GetImageFromPaths({doubled, plain});
    // Otherwise the order is plain without unzipping, doubled with it, and last plain with it.
    if (std::shared_ptr<Image> image = DoGetImageFromPath(plain, false, false))
        return image;
    if (std::shared_ptr<Image> image = DoGetImageFromPath(doubled, true, false)) {
        // The caller gets the doubled image at once, while the halving waits for the main queue;
        // after that the plain lookup above can succeed. The lambda copies both names because
        // these locals are gone when it runs. Themes read over http are left out, as the halving
        // writes into the theme's folder.
        if (ContainsPng(path) && !theme.CurrentThemeIsHttp())
            MainQueue::Shared().Post([plain, doubled] { ResizeThemeImage(plain, doubled); });
        return image;
    }
    return DoGetImageFromPath(plain, true);
}

// The result's size is the rectangle's, with fractions cut off. Sides below 1 are refused because
// they would be cut to 0. The origin goes to Draw too, so callers that want the whole image pass
// 0, 0.
std::shared_ptr<Image> ResizeImage(const std::shared_ptr<Image>& image, const Rect& thumbRect)
{
    if (!image || thumbRect.width < 1.0f || thumbRect.height < 1.0f)
        return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(thumbRect.width), int(thumbRect.height));
    cairo_t* cr = cairo_create(surface);
    image->Draw(cr, thumbRect);
    // The context holds its own reference to the surface, so each of the two create calls needs
    // its own release.
    cairo_destroy(cr);
    std::shared_ptr<Image> result = Image::FromSurface(surface);
    cairo_surface_destroy(surface);
    return result;
}

// --- backgrounds and status bar -------------------------------------------------------------------------

std::shared_ptr<Image> GetThemeBackgroundFromPath(const std::string& skin, const std::string& itemId)
{
    const json* items = Items(LMTheming::SharedInstance().GetSkinDescription(skin, false));
    if (!items)
        return nullptr;
    for (const json& item : *items) {
        if (!item.is_object() || !item.contains("id") || item["id"] != itemId)
            continue;
        auto source = item.find("themesrc");
        // An item with the right id but no text source is passed over and the search goes on. The
        // first one with a source decides, even when its image can't be loaded.
        if (source == item.end() || !source->is_string())
            continue;
        return GetImageFromPath(source->get<std::string>());
    }
    return nullptr;
}

// On an iPad one background is enough; elsewhere both orientations must have one, so a theme with
// only the landscape image answers false. The test really loads the images, so it costs more than
// a key lookup.
bool BackgroundImageInTheme()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (session && session->IsRunningOniPad())
        return GetIPadBackgroundImageForTheme() != nullptr;
    return GetThemeBackgroundFromPath("globalbackground_landscape", "background") &&
           GetThemeBackgroundFromPath("globalbackground_portrait", "background");
}

std::shared_ptr<Image> GetIPadBackgroundImageForTheme()
{
    return GetThemeBackgroundFromPath("ipad_background", "background");
}

std::shared_ptr<Image> GetBackgroundImageForTheme(bool global)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    // Without a session the device counts as upright (1); 3 and 4 are the landscape values.
    const int orientation = session ? session->CurrentDeviceOrientation() : 1;
    const bool landscape = orientation == 3 || orientation == 4;
    const char* skin = global ? (landscape ? "globalbackground_landscape" : "globalbackground_portrait")
                              : (landscape ? "basicbackground_landscape" : "basicbackground_portrait");
    if (!SkinExists(skin))
        return nullptr;
    return GetThemeBackgroundFromPath(skin, "background");
}

// Checks only that both skins exist, not that their images load.
bool StatusBarSkinInTheme()
{
    return SkinExists("globalstatusbar_portrait") && SkinExists("globalstatusbar_landscape");
}

// --- master values and colours ------------------------------------------------------------------------------

Color MasterTableBackgroundColour()
{
    return MasterColour("tablebackgroundcolor");
}

Color MasterTableHeaderColour()
{
    return MasterColour("tablegroupheadercolor");
}

Color MasterTableItemSeparatorColour()
{
    return MasterColour("tableitemseparatorcolor");
}

int MasterTableSeparatorStyle()
{
    // Anything but 1 means no separator: the text "1" counts as 1, while "true" reads as 0.
    return IntegerOf(MasterValue("tableitemshaveseparator")) == 1 ? 1 : 0;
}

int MasterTableHeaderHeight()
{
    return IntegerOf(MasterValue("tablegroupheaderheight"));
}

// A missing entry gives 2, the same as "white"; any other value, "White" included, gives 1.
int MasterScrollIndicatorStyle()
{
    const json* value = MasterValue("tablescrollindicatorcolor");
    if (!value)
        return 2;
    return value->is_string() && value->get<std::string>() == "white" ? 2 : 1;
}

// Nothing means that the text is no master key, and ColorFromString then reads it as digits. The
// value found goes straight to the hex reader, so a shortcut can't lead to another shortcut, and
// two entries that name each other can't loop.
std::optional<Color> ShortcutColorFromId(const std::string& key)
{
    const json* value = MasterValue(key.c_str());
    if (!value)
        return std::nullopt;
    return ColorFromRGBString(*value);
}

std::optional<Color> ColorFromString(const std::string& text)
{
    // A key wins over digits. If the key exists but its value is refused, the text itself is still
    // tried as digits below.
    if (std::optional<Color> shortcut = ShortcutColorFromId(text))
        return shortcut;
    return ColorFromRGBString(json(text));
}

std::optional<Color> ColorFromRGBString(const json& value)
{
    // A null value is black, whereas a value of another wrong type is logged and gives nothing,
    // which leaves the fallback to the caller.
    if (value.is_null())
        return Color::Rgba(0, 0, 0, 1);
    if (!value.is_string()) {
        LMErrorLog("%sa colour is no text", kLumeretErrorPrefix);
        return std::nullopt;
    }
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() < 6) {
        LMErrorLog("%scolour text \"%.16s\" has fewer than six characters", kLumeretErrorPrefix, text.c_str());
        return std::nullopt;
    }
    // Only a text of exactly eight characters carries alpha: "ff000080" is red at 128 / 255, about
    // half. Other lengths from six up are opaque, and characters after the sixth are ignored.
    const float alpha = text.size() == 8 ? HexPair(text, 6) : 1.0f;
    return Color::Rgba(HexPair(text, 0), HexPair(text, 2), HexPair(text, 4), alpha);
}

// --- skin items --------------------------------------------------------------------------------------------------

Rect DimensionsFromItem(const json& item)
{
    // Takes a number or a text holding one, so 12.5 and "12.5" are equal. A value of another type
    // is 0, not the missing value.
    auto component = [&item](const char* key, float missing) {
        if (!item.is_object())
            return missing;
        auto it = item.find(key);
        if (it == item.end())
            return missing;
        if (it->is_number())
            return it->get<float>();
        if (it->is_string())
            return float(std::atof(it->get<std::string>().c_str()));
        return 0.0f;
    };
    // A missing x or y becomes infinity, so callers can tell an item without a position from one
    // placed at 0; a missing width or height is just 0.
    const float infinity = std::numeric_limits<float>::infinity();
    return {component("x", infinity), component("y", infinity), component("w", 0.0f), component("h", 0.0f)};
}

// The first item with the id wins. The pointer leads into the skin passed in and lasts only as
// long as that does.
const json* ItemForId(const std::string& id, const json* skinDescription)
{
    const json* items = Items(skinDescription);
    if (!items)
        return nullptr;
    for (const json& item : *items)
        if (item.is_object() && item.contains("id") && item["id"] == id)
            return &item;
    return nullptr;
}

bool ItemIsStretchy(const json* skinDescription)
{
    const json* items = Items(skinDescription);
    if (!items)
        return false;
    return std::any_of(items->begin(), items->end(), [](const json& item) {
        return item.is_object() && item.contains("type") && item["type"] == "stretchytext";
    });
}

// --- capabilities and rotation -----------------------------------------------------------------------------------

std::optional<std::string> ThemeCapsString()
{
    return LMTheming::SharedInstance().ThemeCapsString();
}

// A lock list, when there is one, decides alone. With an empty list only the current interface
// orientation is allowed, so the screen stays as it is; without a session every orientation is
// refused.
bool ShouldAutorotateToInterfaceOrientationStockAnswer(int orientation)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session)
        return false;
    const std::vector<int>& locks = session->DeviceOrientationLockList();
    if (!locks.empty())
        return std::find(locks.begin(), locks.end(), orientation) != locks.end();
    return orientation == session->CurrentInterfaceOrientation();
}

// --- built-in pages ------------------------------------------------------------------------------------------------

std::shared_ptr<LMUIDescription> UIDescriptionForElement(const json& element, const std::string& type)
{
    // Copies the element into a dictionary of the form {"uitype": type, "uidata": element}, so the
    // caller's element need not outlive the page.
    auto page = std::make_shared<LMUIDescription>(std::string(), 10000, 0);
    page->SetMainDataDictionary(json{{"uitype", type}, {"uidata", element}});
    return page;
}

std::shared_ptr<LMUIDescription> UIDescriptionForTwoButtonDialog(const std::string& title, const std::string& body,
                                                                 const std::string& button1, const std::string& button2)
{
    return Dialog({{"title", title}, {"body", body}, {"buttontext1", button1}, {"buttontext2", button2}},
                  "dialog_twobutton");
}

std::shared_ptr<LMUIDescription> UIDescriptionForOneButtonDialog(const std::string& title, const std::string& body,
                                                                 const std::string& button1)
{
    return Dialog({{"title", title}, {"body", body}, {"buttontext1", button1}}, "dialog_onebutton");
}

std::shared_ptr<LMUIDescription> UIDescriptionForPopup(const std::string& title, const std::string& body)
{
    return Dialog({{"title", title}, {"body", body}}, "popup");
}

std::shared_ptr<LMUIDescription> UIDescriptionForSplashDialog()
{
    return Dialog(json::object(), "dialog_splash");
}

std::shared_ptr<LMUIDescription> UIDescriptionForFullScreenSplash(bool landscape)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    // Without a session the phone types are used.
    const bool iPad = session && session->IsRunningOniPad();
    const char* type = iPad ? (landscape ? "ipad_splash_landscape" : "ipad_splash_portrait")
                            : (landscape ? "splash_landscape" : "splash_portrait");
    return Dialog(json::object(), type);
}

std::shared_ptr<LMUIDescription> UIDescriptionForNoConnection()
{
    return UIDescriptionForOneButtonDialog(
        "Internet Unavailable", "\nYou are not currently connected to the Internet.\n\nPlease try again later.", "OK");
}

void AddBackButtonBarToUIDescription(LMUIDescription* page)
{
    if (!page || page->NumberOfGroups() == 0)
        return;
    // A page that already starts with a back bar is left alone, so calling this twice doesn't add
    // a second bar.
    if (const json* first = page->ElementForItemInGroup(0, 0))
        if (first->is_object() && first->contains("type") && (*first)["type"] == "back_bar")
            return;
    page->InsertElementAtIndexInGroup(json{{"type", "back_bar"}, {"backtext", "Back"}}, 0, 0);
}

}  // namespace LMThemeLookups
