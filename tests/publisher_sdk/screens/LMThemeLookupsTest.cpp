// The theme lookups: colour texts and shortcuts (short texts refused), the
// master description's values and their fallbacks, images by path, skins
// and item geometry, and the built-in pages.

#include "ScreensTestSupport.h"

#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "engine/core/files/TestSupport.h"

#include <cmath>

using nlohmann::json;

namespace {

class ThemeLookupsTest : public ScreensTest {
protected:
    ThemeLookupsTest()
        : ScreensTest({{"globalstatusbar_portrait.ltd", R"({"items": []})"},
                       {"basicbackground_portrait.ltd",
                        R"({"items": [{"type": "image"}, {"id": "background", "type": "image"},
                                      {"id": "background", "themesrc": "theme://images/panel.png"}]})"},
                       {"images/big.png", SolidPng(4, 2, 0xff0000ff)},
                       {"images/only@2x.png", SolidPng(8, 6, 0x00ff00ff)}})
    {
    }
};

}  // namespace

TEST_F(ThemeLookupsTest, ColourTextsShortcutsAndRefusals)
{
    // The four channel values are compared when gives is true; a refused text leaves them unread,
    // hence the zeros.
    struct Case {
        const char* text;
        bool gives;
        float r, g, b, a;
    };
    // Two hex digits make a channel, divided by 255: in "ff8000" the middle pair 80 is 128, so
    // green is 128/255, and a fourth pair such as 40 gives alpha 64/255. The names go through the
    // default theme's master: "gold" stands there as f0b43c, which is 240, 180, 60, and "short" as
    // abc, which is refused like the literal text.
    const Case cases[] = {
        {"ff8000", true, 1.0f, 128 / 255.0f, 0.0f, 1.0f},
        {"FF800040", true, 1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f},
        {"ff800", false, 0, 0, 0, 0},  // five characters: refused, nothing read past the end
        {"abc", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"zz00ff", true, 0.0f, 0.0f, 1.0f, 1.0f},                       // an unreadable pair counts as 0
        {"00ff00f", true, 0.0f, 1.0f, 0.0f, 1.0f},                      // seven characters: no alpha
        {"gold", true, 240 / 255.0f, 180 / 255.0f, 60 / 255.0f, 1.0f},  // a master shortcut
        {"short", false, 0, 0, 0, 0},                                   // a shortcut whose value is too short
    };
    for (const Case& c : cases) {
        // Made anew for every case, so that an error line printed for an earlier refused text
        // cannot satisfy the check for a later one.
        testsupport::ConsoleCapture console;
        const std::optional<Color> colour = LMThemeLookups::ColorFromString(c.text);
        // This has to be an ASSERT, because the channel checks below dereference the optional.
        ASSERT_EQ(colour.has_value(), c.gives) << c.text;
        if (!c.gives) {
            EXPECT_TRUE(console.Contains("Lumeret Error: ")) << c.text;
            continue;
        }
        EXPECT_FLOAT_EQ(colour->red, c.r) << c.text;
        EXPECT_FLOAT_EQ(colour->green, c.g) << c.text;
        EXPECT_FLOAT_EQ(colour->blue, c.b) << c.text;
        EXPECT_FLOAT_EQ(colour->alpha, c.a) << c.text;
    }
    // A missing text is black; a key the master does not have is no shortcut.
    const std::optional<Color> missing = LMThemeLookups::ColorFromRGBString(nullptr);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, Color::Rgba(0, 0, 0, 1));
    EXPECT_FALSE(LMThemeLookups::ShortcutColorFromId("nosuchkey"));
}

TEST_F(ThemeLookupsTest, MasterValuesAndTheirFallbacks)
{
    // These values come from the default theme's master: 102030 reads as 16, 32, 48 and 808080 as
    // three times 128.
    EXPECT_EQ(LMThemeLookups::MasterTableBackgroundColour(), Color::Rgba(16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1));
    EXPECT_EQ(LMThemeLookups::MasterTableItemSeparatorColour(),
              Color::Rgba(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1));
    EXPECT_EQ(LMThemeLookups::MasterTableSeparatorStyle(), 1);
    EXPECT_EQ(LMThemeLookups::MasterTableHeaderHeight(), 20);
    // Missing keys: black, 2 (white indicators).
    EXPECT_EQ(LMThemeLookups::MasterTableHeaderColour(), Color::Rgba(0, 0, 0, 1));
    EXPECT_EQ(LMThemeLookups::MasterScrollIndicatorStyle(), 2);

    // Texts for numbers, other indicator colours, a refused colour text.
    sdk_.WriteThemePackage("other", "other_root",
                           {{"master.ltd", R"({"tableitemshaveseparator": "1", "tablegroupheaderheight": "31",
                                              "tablescrollindicatorcolor": "black",
                                              "tablebackgroundcolor": "12"})"}});
    // The order matters: the package is on disk before the release, and the theme is chosen after
    // it, so the choice is made on the new theming that then reads the new master.
    SdkEnvironment::ReleaseSdk();  // the master is read once per theming
    LMTheming::SharedInstance().SetCurrentTheme("other");
    // The master holds "1" and "31" as JSON strings here, and they must give the same results as
    // numbers would.
    EXPECT_EQ(LMThemeLookups::MasterTableSeparatorStyle(), 1);
    EXPECT_EQ(LMThemeLookups::MasterTableHeaderHeight(), 31);
    // The text "black" gives 1, while the missing key above gave 2.
    EXPECT_EQ(LMThemeLookups::MasterScrollIndicatorStyle(), 1);
    // "12" is too short for a colour, so the lookup ends at the same opaque black that a missing
    // key gives, not at the colour of the theme used before.
    EXPECT_EQ(LMThemeLookups::MasterTableBackgroundColour(), Color::Rgba(0, 0, 0, 1));
    sdk_.WriteThemePackage("none", "none_root", {{"master.ltd", R"({"x": 1, "tableitemshaveseparator": 2})"}});
    SdkEnvironment::ReleaseSdk();
    LMTheming::SharedInstance().SetCurrentTheme("none");
    // A separator value of 2 is present but gives 0, so a value other than 1 does not simply pass
    // through. The header height is 0 because its key is missing.
    EXPECT_EQ(LMThemeLookups::MasterTableSeparatorStyle(), 0);
    EXPECT_EQ(LMThemeLookups::MasterTableHeaderHeight(), 0);
}

TEST_F(ThemeLookupsTest, ImagesByPathAndTheirDoubleResolutionVariants)
{
    struct Case {
        const char* path;
        const char* doubled;
    };
    // The marker goes before the last dot of the file name. A dot in a directory name does not
    // count, so "dir.v2/file" gets it at the end, and of two dots in "a.b.png" the last one
    // decides.
    for (const Case& c : {Case{"images/a.png", "images/a@2x.png"}, Case{"images/noext", "images/noext@2x"},
                          Case{"dir.v2/file", "dir.v2/file@2x"}, Case{"a.b.png", "a.b@2x.png"}})
        EXPECT_EQ(LMThemeLookups::At2xStringFromPath(c.path), c.doubled) << c.path;

    std::shared_ptr<Image> plain = LMThemeLookups::GetImageFromPath("theme://images/big.png");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetSize().width, 4.0f);
    // Only the double-resolution file: it is the answer at full size.
    std::shared_ptr<Image> doubled = LMThemeLookups::GetImageFromPath("images/only.png");
    ASSERT_TRUE(doubled);
    // The file is 8 pixels wide and the image reports 8, not the 4 that halving for double
    // resolution would give.
    EXPECT_EQ(doubled->GetSize().width, 8.0f);
    EXPECT_FALSE(LMThemeLookups::GetImageFromPath(""));
    EXPECT_FALSE(LMThemeLookups::GetImageFromPath("images/missing.png"));
    // The master is in the theme, so this differs from the missing file above: the bytes are found
    // and the decoding fails.
    EXPECT_FALSE(LMThemeLookups::GetImageFromPath("master.ltd"));  // bytes that are no PNG
}

TEST_F(ThemeLookupsTest, SkinsItemsAndBackgrounds)
{
    // The first item with the id and a "themesrc".
    std::shared_ptr<Image> background = LMThemeLookups::GetBackgroundImageForTheme(false);
    ASSERT_TRUE(background);
    // A width of 8 identifies panel.png, the picture named by the third item of the portrait
    // background skin.
    EXPECT_EQ(background->GetSize().width, 8.0f);
    EXPECT_FALSE(LMThemeLookups::GetBackgroundImageForTheme(true));
    // The portrait background was just found, yet this is false: one orientation is not enough.
    EXPECT_FALSE(LMThemeLookups::BackgroundImageInTheme());
    EXPECT_FALSE(LMThemeLookups::StatusBarSkinInTheme());  // the landscape one is missing

    // Items here lack an id, repeat one, or give a coordinate as text. Looking up "a" must skip
    // the first item and stop at the second, so x is 2 and not 9; "3.5" is read as a number, and
    // the missing "h" becomes 0.
    const json skin = json::parse(R"({"items": [{"type": "image", "x": 1}, {"id": "a", "x": 2, "y": "3.5", "w": 4},
                                                {"id": "a", "x": 9}, {"id": "s", "type": "stretchytext"}]})");
    const json* item = LMThemeLookups::ItemForId("a", &skin);
    ASSERT_TRUE(item);
    const Rect rect = LMThemeLookups::DimensionsFromItem(*item);
    EXPECT_EQ(rect.x, 2.0f);
    EXPECT_EQ(rect.y, 3.5f);
    EXPECT_EQ(rect.width, 4.0f);
    EXPECT_EQ(rect.height, 0.0f);
    // A missing position is infinite, unlike a missing height, which is 0. Callers can thus tell
    // an item without a place from one at the origin.
    const Rect none = LMThemeLookups::DimensionsFromItem(json::object());
    EXPECT_TRUE(std::isinf(none.x) && std::isinf(none.y));
    EXPECT_FALSE(LMThemeLookups::ItemForId("b", &skin));
    EXPECT_FALSE(LMThemeLookups::ItemForId("a", nullptr));
    // The whole skin counts as stretchy because its last item has the type "stretchytext". The
    // single item "a" has neither that type nor a list of items.
    EXPECT_TRUE(LMThemeLookups::ItemIsStretchy(&skin));
    EXPECT_FALSE(LMThemeLookups::ItemIsStretchy(&*item));
}

TEST_F(ThemeLookupsTest, BuiltInPagesAndTheBackBar)
{
    auto dialog = LMThemeLookups::UIDescriptionForTwoButtonDialog("T", "B", "Yes", "No");
    EXPECT_EQ(dialog->Url(), "");
    EXPECT_EQ(dialog->MainDataDictionary()["uitype"], "dialog_twobutton");
    // Comparing the whole object also catches an extra key, which checks of single values would
    // let through.
    EXPECT_EQ(*dialog->FlatUIElement(), json({{"type", "dialog_twobutton"},
                                              {"title", "T"},
                                              {"body", "B"},
                                              {"buttontext1", "Yes"},
                                              {"buttontext2", "No"}}));
    auto offline = LMThemeLookups::UIDescriptionForNoConnection();
    EXPECT_EQ((*offline->FlatUIElement())["body"],
              "\nYou are not currently connected to the Internet.\n\nPlease try again later.");
    EXPECT_EQ((*LMThemeLookups::UIDescriptionForFullScreenSplash(true)->FlatUIElement())["type"], "splash_landscape");

    // The page starts with one row in one group. The bar goes in front of it at index 0, making 2
    // items, and the second call must leave that count alone.
    LMUIDescription page;
    page.SetMainDataDictionary(json::parse(R"({"groups": [{"items": [{"type": "text_row"}]}]})"));
    LMThemeLookups::AddBackButtonBarToUIDescription(&page);
    LMThemeLookups::AddBackButtonBarToUIDescription(&page);  // once only
    ASSERT_EQ(page.ItemsInGroup(0), 2);
    EXPECT_EQ(*page.ElementForItemInGroup(0, 0), json({{"type", "back_bar"}, {"backtext", "Back"}}));
    // There is nothing to check afterwards; the call passes by returning without a crash on a null
    // page.
    LMThemeLookups::AddBackButtonBarToUIDescription(nullptr);
}
