#pragma once
// LMThemeLookups: how the SDK's screens draw with the current theme
// (LMTheming): images by path ("theme://" prefix, "@2x" variants), the
// background and status-bar skins, the master description's table colours
// and sizes, colour texts and their shortcuts, skin item geometry and
// lookups, the stock rotation answer, and the page descriptions the SDK
// builds for its own dialogs, splash screens and popups.
//
// Colour text: six or eight hexadecimal digits ("rrggbb" or "rrggbbaa"),
// no leading mark; an unreadable pair counts as 0. A text shorter than six
// characters is refused (logged) and gives no colour; a missing text is black.
// A master key whose value is a colour text is a shortcut: a colour text
// elsewhere may name it instead (one level only).
//
// Main thread.

#include "platform/views/Geometry.h"
#include "platform/views/Image.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMUIDescription;

namespace LMThemeLookups {

// --- images -----------------------------------------------------------------------------------------------
// The theme file's image; null for a missing or empty path or a file that is no PNG.
std::shared_ptr<Image> GetImageFromPath(const std::string& path);
std::string At2xStringFromPath(const std::string& path);
std::shared_ptr<Image> GetImageFromPaths(const std::vector<std::string>& paths);
std::shared_ptr<Image> DoGetImageFromPath(const std::string& path, bool autoUnzip, bool reportErrors = true);
// A new image of the rectangle's size with the image drawn into the rectangle.
std::shared_ptr<Image> ResizeImage(const std::shared_ptr<Image>& image, const Rect& thumbRect);

// --- backgrounds and status bar ------------------------------------------------------------------------
std::shared_ptr<Image> GetThemeBackgroundFromPath(const std::string& skin, const std::string& itemId);
bool BackgroundImageInTheme();
std::shared_ptr<Image> GetIPadBackgroundImageForTheme();
std::shared_ptr<Image> GetBackgroundImageForTheme(bool global);
bool StatusBarSkinInTheme();

// --- master values and colours ---------------------------------------------------------------------------
Color MasterTableBackgroundColour();
Color MasterTableHeaderColour();
Color MasterTableItemSeparatorColour();
// 1 single-line separators, 0 none.
int MasterTableSeparatorStyle();
int MasterTableHeaderHeight();
// 2 white indicators, 1 black.
int MasterScrollIndicatorStyle();
// A shortcut's colour, else the text read as digits; nothing when neither gives one.
std::optional<Color> ColorFromString(const std::string& text);
std::optional<Color> ShortcutColorFromId(const std::string& key);
// Null json (a missing text): black. Nothing for a refused text.
std::optional<Color> ColorFromRGBString(const nlohmann::json& text);

// --- skin items --------------------------------------------------------------------------------------------
// "x", "y", "w", "h" as floats; a missing "x"/"y" is infinity, "w"/"h" 0 (the null rectangle's parts).
Rect DimensionsFromItem(const nlohmann::json& item);
const nlohmann::json* ItemForId(const std::string& id, const nlohmann::json* skinDescription);
bool ItemIsStretchy(const nlohmann::json* skinDescription);

// --- capabilities and rotation ------------------------------------------------------------------------------
std::optional<std::string> ThemeCapsString();
bool ShouldAutorotateToInterfaceOrientationStockAnswer(int orientation);

// --- built-in pages ------------------------------------------------------------------------------------------
// No URL, priority 10000, main data {"uitype": type, "uidata": element}.
std::shared_ptr<LMUIDescription> UIDescriptionForElement(const nlohmann::json& element, const std::string& type);
std::shared_ptr<LMUIDescription> UIDescriptionForTwoButtonDialog(const std::string& title, const std::string& body,
                                                                 const std::string& button1,
                                                                 const std::string& button2);
std::shared_ptr<LMUIDescription> UIDescriptionForOneButtonDialog(const std::string& title, const std::string& body,
                                                                 const std::string& button1);
std::shared_ptr<LMUIDescription> UIDescriptionForPopup(const std::string& title, const std::string& body);
std::shared_ptr<LMUIDescription> UIDescriptionForSplashDialog();
std::shared_ptr<LMUIDescription> UIDescriptionForFullScreenSplash(bool landscape);
std::shared_ptr<LMUIDescription> UIDescriptionForNoConnection();
// Inserts {"type": "back_bar", "backtext": "Back"} first in group 0 unless it is there.
void AddBackButtonBarToUIDescription(LMUIDescription* page);

}  // namespace LMThemeLookups
