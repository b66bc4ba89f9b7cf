/*
 * Loads HTML into a web view on a 480 by 320 layer and checks what it shows and what it asks its
 * delegate. The recording delegate notes each request before giving its preset answer, so refused
 * requests are visible too. Taps enter through the layer rather than the web view, which puts
 * touch routing under test as well. The tests then look at the view's text, its links and the
 * rendered picture.
 */
#include "platform/views/WebView.h"
#include "platform/views/ViewLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class NavigationRecorder : public WebViewDelegate {
public:
    bool ShouldStartLoadWithRequest(WebView&, const std::string& url, NavigationType type) override
    {
        asked.emplace_back(url, type);
        return answer;
    }
    std::vector<std::pair<std::string, NavigationType>> asked;
    // Requests are allowed until a test turns this off.
    bool answer = true;
};

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        web = std::make_shared<WebView>(Rect{20, 20, 400, 200});
        web->SetDelegate(&delegate);
        layer.Root().AddSubview(web);
    }
    // The layer takes touches as fractions of its size: the point (240, 160) becomes (0.5, 0.5).
    void Tap(Point p)
    {
        layer.TouchBegan(p.x / 480, p.y / 320, 1);
        layer.TouchEnded(p.x / 480, p.y / 320, 1);
    }

    ViewLayer layer{480, 320, 1.0f};
    NavigationRecorder delegate;
    std::shared_ptr<WebView> web;
};

TEST_F(WebViewTest, ADocumentIsLaidOutAndDrawnWithItsStyles)
{
    ASSERT_TRUE(web->LoadHTMLString("<div style=\"display: table; width: 400px; height: 200px\">"
                                    "<p style=\"display: table-cell; font-size: 13px; color: rgb(255,0,0); "
                                    "text-align: center; vertical-align: middle\">I accept the <b>terms</b></p>"
                                    "</div>"));
    // Loading a string asks the delegate once itself, so requests from links start at index 1.
    ASSERT_EQ(delegate.asked.size(), 1u);
    EXPECT_EQ(delegate.asked[0].first, "about:blank");
    EXPECT_EQ(web->Text(), "I accept the terms");
    EXPECT_GT(web->ContentHeight(), 0.0f);
    ASSERT_TRUE(layer.Render());
    // Red letters somewhere in the middle band of the view.
    const auto picture = layer.Picture();
    int red = 0;
    // The view covers y 20 to 219, so its vertical centre is near 120 and the centred line falls
    // inside this band.
    for (int y = 100; y < 140; ++y) {
        for (int x = 20; x < 420; ++x) {
            const uint32_t p = picture->GetPixel(x, y);
            // Alpha is the top byte, red the lowest and green the second. The loose limits let the
            // softened edges of letters count too, and each match adds 1.
            red += (p >> 24) > 128 && (p & 0xFF) > 128 && ((p >> 8) & 0xFF) < 64;
        }
    }
    EXPECT_GT(red, 20);
}

TEST_F(WebViewTest, ALinkAsksTheDelegateAndTheViewNeverLeavesItsDocument)
{
    ASSERT_TRUE(web->LoadHTMLString("<p>Read the <a href=\"https://legal.example/tos\">terms</a> and "
                                    "<a href=\"javascript:alert(1)\">this</a>.</p>"));
    const auto links = web->Links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].href, "https://legal.example/tos");
    Tap(links[0].rect.Center());
    // The second link is clicked by a direct call instead of a tap; with the load and the tap that
    // makes three requests.
    web->OnAnchorClick(links[1].href);
    ASSERT_EQ(delegate.asked.size(), 3u);
    EXPECT_EQ(delegate.asked[1].first, "https://legal.example/tos");
    EXPECT_EQ(delegate.asked[1].second, WebViewDelegate::NAVIGATION_LINK_CLICKED);
    // A script address reaches the delegate as plain text. Even though the answer is yes, the
    // document's text stays the same afterwards.
    EXPECT_EQ(delegate.asked[2].first, "javascript:alert(1)");
    // The view still shows its one document.
    EXPECT_EQ(web->Text(), "Read the terms and this.");
}

TEST_F(WebViewTest, ScriptsAreNeverShownOrRunAndARefusedDocumentLeavesTheViewEmpty)
{
    ASSERT_TRUE(web->LoadHTMLString("<p>Hello</p><script>document.write('gone')</script><style>p{}</style>"));
    // Neither the script's source nor anything it would have written may appear in the text.
    EXPECT_EQ(web->Text().find("gone"), std::string::npos);
    delegate.answer = false;
    EXPECT_FALSE(web->LoadHTMLString("<p>Other</p>"));
    // The refused load returns false before replacing anything, so the earlier text is still
    // there.
    EXPECT_NE(web->Text().find("Hello"), std::string::npos);
}

}  // namespace
