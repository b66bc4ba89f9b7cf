// Skinned item views: items laid out and drawn (read back from the view
// layer's picture), taps turned into link records, delegate calls and
// switch values, activations and deactivations, badges, form values.

#include "ScreensTestSupport.h"

#include "publisher_sdk/screens/LMSkinnedItemRenderer.h"
#include "publisher_sdk/screens/LMSkinnedView.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/records/LMFetchManager.h"

#include "platform/views/Button.h"
#include "platform/views/MovieView.h"

#include "platform/services/NotificationCenter.h"

using nlohmann::json;

namespace {

const char* kRowSkin = R"({"items": [
    {"id": "background", "type": "none", "x": 0, "y": 0, "w": 320, "h": 100},
    {"id": "icon", "type": "image", "themesrc": "images/panel.png", "x": 10, "y": 10, "w": 40, "h": 40},
    {"id": "title", "type": "onelinetext", "x": 60, "y": 10, "w": 250, "h": 40, "size": 30, "color": "ffff00",
     "bgcolor": "ff0000"},
    {"id": "go", "type": "button", "x": 200, "y": 60, "w": 60, "h": 40, "image": "images/button.png",
     "href": "theme://go"},
    {"id": "switch", "type": "switch", "x": 10, "y": 60, "w": 40, "h": 30, "depressedimage": "images/button.png"},
    {"type": "button", "x": 270, "y": 60, "w": 40, "h": 40}]})";

class Recorder : public LMSkinnedViewDelegate {
public:
    void SkinnedViewButtonPressed(LMSkinnedView&, const std::string& id, const std::string& type,
                                  const std::string& url) override
    {
        presses.push_back(id + "/" + type + "/" + url);
    }
    std::vector<std::string> presses;
};

class SkinnedViewTest : public ScreensTest {
protected:
    SkinnedViewTest()
    {
        NotificationCenter::Default().AddObserver(this, "tablelink", nullptr,
                                                  [this](const Notification& n) { links.push_back(n.userInfo); });
    }
    ~SkinnedViewTest() override { NotificationCenter::Default().RemoveObserver(this); }

    std::shared_ptr<LMSkinnedView> Show(json element, const char* skin = kRowSkin, LMFormModelRef form = nullptr)
    {
        auto view = std::make_shared<LMSkinnedView>(std::make_shared<json>(std::move(element)), json::parse(skin),
                                                    Rect{0, 0, 320, 100}, form, false);
        view->SetDelegate(&recorder);
        Layer().Root().AddSubview(view);
        return view;
    }

    Recorder recorder;
    std::vector<json> links;
};

}  // namespace

TEST_F(SkinnedViewTest, ItemsAreDrawnInTheirRectangles)
{
    Show({{"type", "row"}, {"title", "HELLO"}});
    const ViewLayerPicture& picture = Draw();
    // The placeholder image fills its 40 x 40 rectangle and nothing beside it.
    EXPECT_EQ(CountNear(picture, 10, 10, 50, 50, {0x20, 0x40, 0xc0}, 4), 40 * 40);
    EXPECT_EQ(CountNear(picture, 0, 0, 10, 10, {0x20, 0x40, 0xc0}, 4), 0);
    // The button's image; the switch is off, so its image is not drawn.
    EXPECT_EQ(CountNear(picture, 200, 60, 260, 100, {0x20, 0xc0, 0x40}, 4), 60 * 40);
    EXPECT_EQ(CountNear(picture, 10, 60, 50, 90, {0x20, 0xc0, 0x40}, 4), 0);
    // The text in yellow with a red outline, inside its rectangle (plus the outline's pixel).
    EXPECT_GT(CountNear(picture, 60, 10, 310, 50, {255, 255, 0}), 50);
    EXPECT_GT(CountNear(picture, 59, 9, 311, 51, {255, 0, 0}), 50);
    EXPECT_EQ(CountNear(picture, 60, 52, 200, 100, {255, 255, 0}), 0);
}

TEST_F(SkinnedViewTest, TapsPostLinksOrReachTheDelegate)
{
    auto view = Show({{"type", "row"}, {"go", "friends.luid"}});
    Tap(230, 80);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["url"], "friends.luid");
    EXPECT_EQ(links[0]["rect"], "{{0, 0}, {320, 100}}");
    EXPECT_FALSE(links[0].contains("nostackpush"));
    EXPECT_TRUE(recorder.presses.empty());  // a link never reaches the delegate

    // Without a link value the delegate hears of the press; a button without an id swallows the tap.
    view->UpdateWithUIElement(std::make_shared<json>(json{{"type", "row"}, {"go", 7}}), nullptr, false);
    Tap(230, 80);
    Tap(290, 80);
    EXPECT_EQ(recorder.presses, std::vector<std::string>{"go/button/theme://go"});
    EXPECT_EQ(links.size(), 1u);
    // Outside every item the view does not take the touch.
    EXPECT_EQ(view->HitTest({100, 20}), nullptr);
    EXPECT_EQ(view->HitTest({230, 80}), view.get());
}

TEST_F(SkinnedViewTest, SwitchesKeepTheirValueInTheFormModel)
{
    auto form = std::make_shared<json>(json::object());
    auto view = Show({{"type", "form_switch"}, {"formid", "notify"}}, kRowSkin, form);
    EXPECT_EQ((*form)["notify"], 0);  // the default of a switch
    // Up to 12 points outside the switch's rectangle.
    Tap(61, 95);
    EXPECT_EQ((*form)["notify"], 1);
    EXPECT_EQ(view->DepressedButton(), std::optional<std::string>("switch"));
    EXPECT_EQ(CountNear(Draw(), 10, 60, 50, 90, {0x20, 0xc0, 0x40}, 4), 40 * 30);
    Tap(30, 75);
    EXPECT_EQ((*form)["notify"], 0);
    EXPECT_FALSE(view->DepressedButton());
    Tap(63, 75);  // 13 points to the right: outside
    EXPECT_EQ((*form)["notify"], 0);

    // A value in the model wins over the element's default.
    auto other = Show({{"type", "form_switch"}, {"formid", "notify"}, {"formdefault", 1}}, kRowSkin, form);
    EXPECT_EQ((*form)["notify"], 0);
    EXPECT_FALSE(other->DepressedButton());
}

TEST_F(SkinnedViewTest, ActivationsDeactivationsAndReplacements)
{
    LMDataStore& store = LMDataStore::SharedInstance();
    auto list = std::make_shared<LMArray>();
    list->push_back(LMValue::String("gift"));
    store.SetImageActivationList(LMValue::Array(list));
    store.SetTextForToken("NEW TEXT", "promo");

    auto element =
        json{{"type", "row"},
             {"href", "shop.luid"},
             {"yesnoconfirm", "Sure?"},
             {"title", "OLD"},
             {"activate", "gift->theme://images/button.png@icon|gift->nopath|other->theme://images/x.png@title"},
             {"deactivate", "gift->go|gift->disc|other->switch"},
             {"replace", "promo->title|nothing->icon"}};
    auto view = Show(element);
    EXPECT_EQ(view->Activations(), (std::map<std::string, std::string>{{"icon", "theme://images/button.png"}}));
    EXPECT_EQ(view->Deactivations(), (std::set<std::string>{"go", "disc"}));
    // "disc" takes the link and the question from the page's own element.
    EXPECT_FALSE(view->UIElement()->contains("href"));
    EXPECT_FALSE(view->UIElement()->contains("yesnoconfirm"));

    const ViewLayerPicture& picture = Draw();
    // The activated image replaces the placeholder; the deactivated button is not drawn.
    EXPECT_EQ(CountNear(picture, 10, 10, 50, 50, {0x20, 0xc0, 0x40}, 4), 40 * 40);
    EXPECT_EQ(CountNear(picture, 200, 60, 260, 100, {0x20, 0xc0, 0x40}, 4), 0);
}

TEST_F(SkinnedViewTest, TabBadgesAddUp)
{
    const char* tabs = R"({"items": [
        {"id": "a", "type": "tab", "x": 0, "y": 0, "w": 60, "h": 40},
        {"id": "b", "type": "tab", "x": 60, "y": 0, "w": 60, "h": 40},
        {"id": "c", "type": "tab", "x": 120, "y": 0, "w": 30, "h": 40},
        {"id": "d", "type": "tab", "x": 150, "y": 0, "w": 60, "h": 40}]})";
    auto view = Show({{"a", "3"}, {"b", 4}, {"c", "0"}, {"d", {{"x", 1}}}}, tabs);
    Draw();
    EXPECT_EQ(view->LastBadgeTotal(), -1);  // badges off
    view->SetBadgesEnabled(true);
    Draw();
    EXPECT_EQ(view->LastBadgeTotal(), 7);
    // No skin: nothing drawn, the total still 0.
    auto bare = Show({{"a", "3"}}, "{}");
    bare->SetBadgesEnabled(true);
    Draw();
    EXPECT_EQ(bare->LastBadgeTotal(), 0);

    // A 40 x 20 badge image on a 30-point-wide item: 26 x 13 at the item's top right.
    const Rect badge = LMSkinnedItemRenderer::BadgeRect({120, 0, 30, 40}, {40, 20});
    EXPECT_FLOAT_EQ(badge.width, 26.0f);
    EXPECT_FLOAT_EQ(badge.height, 13.0f);
    EXPECT_FLOAT_EQ(badge.x, 124.0f);
}

TEST_F(SkinnedViewTest, OneLineTextPasses)
{
    struct Case {
        const char* item;
        size_t passes;
    };
    for (const Case& c : {Case{R"({"color": "ffffff", "bgcolor": "000000"})", 5},
                          Case{R"({"mbhighcolor": "ffffff", "mbshadowcolor": "000000"})", 3},
                          Case{R"({"mbhighcolor": "ffffff"})", 1}, Case{R"({})", 1}})
        EXPECT_EQ(LMSkinnedItemRenderer::OneLineTextPasses(json::parse(c.item)).size(), c.passes) << c.item;
    // A left-aligned line with "minsize" shrinks to fit; a centred one does not.
    const json left = json::parse(R"({"w": 60, "size": 30, "minsize": 10})");
    const json centred = json::parse(R"({"w": 60, "size": 30, "minsize": 10, "halign": "center"})");
    EXPECT_LT(LMSkinnedItemRenderer::OneLineTextFont(left, "A LONG TITLE").pointSize, 30.0f);
    EXPECT_GE(LMSkinnedItemRenderer::OneLineTextFont(left, "A LONG TITLE").pointSize, 10.0f);
    EXPECT_EQ(LMSkinnedItemRenderer::OneLineTextFont(centred, "A LONG TITLE").pointSize, 30.0f);
}

TEST_F(SkinnedViewTest, TextFieldsEditTheFormModel)
{
    const char* skin = R"({"items": [{"id": "textinput", "x": 10, "y": 10, "w": 200, "h": 30, "size": 14}]})";
    auto form = std::make_shared<json>(json{{"secret", "old"}});
    auto name = Show({{"type", "form_textinput"}, {"formid", "name"}, {"formdefault", "Orrin"}}, skin, form);
    ASSERT_NE(name->FormTextField(), nullptr);
    EXPECT_EQ(name->FormTextField()->Text(), "Orrin");
    ASSERT_TRUE(name->FormTextField()->BecomeFirstResponder());
    Layer().InsertText("!");
    EXPECT_EQ((*form)["name"], "Orrin!");
    // A password is never shown again: its value starts empty.
    auto secret = Show({{"type", "form_passwordinput"}, {"formid", "secret"}}, skin, form);
    EXPECT_EQ((*form)["secret"], "");
    EXPECT_EQ(secret->FormTextField()->Text(), "");
}

TEST_F(SkinnedViewTest, DownloadedImagesOfCachedViewsGoToThePermanentCache)
{
    for (const bool cache : {true, false}) {
        const std::string url = std::string("https://127.0.0.1:9/lite/images/") + (cache ? "kept" : "passing") + ".png";
        auto view = std::make_shared<LMSkinnedView>(std::make_shared<json>(json{{"icon", url}}), json::parse(kRowSkin),
                                                    Rect{0, 0, 320, 100}, nullptr, cache);
        Layer().Root().AddSubview(view);
        Draw();
        bool queued = false;
        for (const LMServerDataRef& record : LMFetchManager::SharedInstance().FetchQueue())
            if (record->Url() == url) {
                queued = true;
                EXPECT_EQ(record->PlaceInPermanentCache(), cache) << url;
            }
        EXPECT_TRUE(queued) << url;
        view->RemoveFromSuperview();
    }
}

// An embedded video is a movie view on its item playing the theme's movie of
// the video's name; nothing is fetched. A multi-line text anywhere presses
// the movie's play button.
namespace {

const char* kVideoSkin = R"({"items": [
    {"id": "background", "type": "none", "x": 0, "y": 0, "w": 320, "h": 100},
    {"id": "video", "type": "image", "x": 10, "y": 10, "w": 120, "h": 80},
    {"id": "caption", "type": "multilinetext", "x": 150, "y": 10, "w": 160, "h": 20, "size": 12}]})";

void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// A movie file (platform/views/Movie.h) of 8 x 8 pictures of these colours at 2 per second.
std::string MovieFile(const std::vector<uint32_t>& colours)
{
    std::string out = "TMOV";
    for (uint32_t field : {1u, 8u, 8u, 2u, uint32_t(colours.size())})
        PutU32(out, field);
    for (uint32_t colour : colours) {
        const std::string png = SolidPng(8, 8, colour);
        PutU32(out, uint32_t(png.size()));
        out += png;
    }
    return out;
}

class VideoItemTest : public ScreensTest {
protected:
    VideoItemTest()
        : ScreensTest({{"movies/intro.tmovie", MovieFile({0xe0e020ff, 0x20e0e0ff})},
                       {"movies/broken.tmovie", "TMOV and no more"}})
    {
    }
};

}  // namespace

TEST_F(VideoItemTest, AVideoItemPlaysTheThemesMovieWhenItsTextIsTouched)
{
    auto view = std::make_shared<LMSkinnedView>(
        std::make_shared<json>(json{{"type", "row"}, {"video", "lumeret-uiwebview://videos.test/v/intro?autoplay=1"}}),
        json::parse(kVideoSkin), Rect{0, 0, 320, 100}, nullptr, false);
    Layer().Root().AddSubview(view);
    EXPECT_EQ(view->YoutubeButton(), nullptr);  // no button before the first drawing pass
    Draw();
    MovieView* movie = view->Movie();
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->HasMovie());
    ASSERT_EQ(view->YoutubeButton(), &movie->PlayButton());
    EXPECT_EQ(movie->Frame().x, 10.0f);
    EXPECT_EQ(movie->Frame().width, 120.0f);
    Draw();
    EXPECT_EQ(view->Movie(), movie);                                         // made once
    EXPECT_EQ(CountNear(Draw(), 30, 10, 40, 90, {0xe0, 0xe0, 0x20}, 4), 0);  // stopped: dimmed
    EXPECT_FALSE(movie->PlayButton().IsHidden());

    Tap(300, 95);  // outside the text's rectangle: still its touch
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_TRUE(movie->PlayButton().IsHidden());
    EXPECT_EQ(CountNear(Draw(), 30, 10, 110, 90, {0xe0, 0xe0, 0x20}, 4), 80 * 80);
    Advance(0.51);  // the second picture
    EXPECT_EQ(CountNear(Draw(), 30, 10, 110, 90, {0x20, 0xe0, 0xe0}, 4), 80 * 80);
    Advance(0.5);
    EXPECT_FALSE(movie->IsPlaying());

    // The play button on the item starts it again.
    Tap(70, 50);
    EXPECT_TRUE(movie->IsPlaying());

    const std::pair<const char*, const char*> names[] = {
        {"www.videos.test/v/intro?x=1#t", "intro"},
        {"host/clips/intro.swf", "intro"},
        {"host/v/intro/", "intro"},
        {"host/v/in%2Ftro", ""},
        {"host/v/", "v"},
        {"", ""},
    };
    for (const auto& [address, name] : names)
        EXPECT_EQ(LMSkinnedView::MovieNameOfVideo(address), name) << address;
}

TEST_F(VideoItemTest, AVideoWithoutAMovieTakesNoTouches)
{
    // No movie of that name, and a movie file the player refuses.
    for (const char* name : {"missing", "broken"}) {
        auto view = std::make_shared<LMSkinnedView>(
            std::make_shared<json>(
                json{{"type", "row"}, {"video", std::string("lumeret-uiwebview://videos.test/v/") + name}}),
            json::parse(kVideoSkin), Rect{0, 0, 320, 100}, nullptr, false);
        Layer().Root().AddSubview(view);
        Draw();
        ASSERT_NE(view->Movie(), nullptr) << name;
        EXPECT_FALSE(view->Movie()->HasMovie()) << name;
        EXPECT_EQ(view->YoutubeButton(), nullptr) << name;
        // The text is no touch target: the touch goes on to what lies below.
        EXPECT_FALSE(Layer().TouchBegan(300.0f / 320, 95.0f / 480, 99)) << name;
        Layer().TouchCancelled(300.0f / 320, 95.0f / 480, 99);
        view->RemoveFromSuperview();
    }
}
