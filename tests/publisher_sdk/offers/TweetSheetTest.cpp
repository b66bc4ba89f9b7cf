// The embedded web view's Twitter links: the device asked for access to its
// Twitter accounts, the tweet sheet presented with the link's text and link,
// the post received by the local host's share route; refused access, an
// access error or no account drop the tweet; an account once held serves
// later tweets without asking again.

#include "OffersTestSupport.h"

#include "ShareRoutes.h"

#include "publisher_sdk/offers/EmbeddedWebViewController.h"
#include "publisher_sdk/offers/OfferURLHandler.h"
#include "publisher_sdk/offers/OffersTelemetry.h"
#include "publisher_sdk/offers/TwitterHandler.h"

#include "platform/services/MainQueue.h"
#include "platform/services/SocialAccounts.h"
#include "platform/views/Button.h"
#include "platform/views/ShareSheetViewController.h"
#include "platform/views/View.h"
#include "platform/views/ViewLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The local host's share routes on a port of their own.
class ShareHost {
public:
    explicit ShareHost(const std::string& content)
    {
        AddShareRoutes(server_, content, log_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~ShareHost()
    {
        server_.stop();
        thread_.join();
    }
    std::string Service() const { return "http://127.0.0.1:" + std::to_string(port_) + "/share/statuses/update"; }
    std::vector<std::string> Lines() const { return log_->Lines(); }

private:
    httplib::Server server_;
    std::shared_ptr<TelemetryLog> log_ = std::make_shared<TelemetryLog>();
    std::thread thread_;
    int port_ = 0;
};

class NoDelegate : public EmbeddedWebViewControllerDelegate {
public:
    void DismissEmbeddedWebView() override {}
    void EmbeddedWebViewWillDisplay() override {}
};

class TweetSheetTest : public ::testing::Test {
protected:
    TweetSheetTest()
    {
        embedded_ = std::make_shared<EmbeddedWebViewController>("https://offers.lumeret.test/page", &delegate_, nullptr,
                                                                "bubbles", nullptr, 24, nullptr);
        layer_.Root().AddSubview(embedded_->GetView());
    }
    ~TweetSheetTest() override
    {
        embedded_->DismissViewController(false, nullptr);
        embedded_.reset();
        MainQueue::Shared().RunPending();
    }
    ShareSheetViewController* Sheet() { return embedded_->GetTwitterHandler().Sheet(); }
    // A Twitter share link on the page.
    bool ClickTweet(const std::string& text)
    {
        return embedded_->ShouldStartLoad(std::string(EmbeddedWebViewController::kTwitterSecureAddress) +
                                          "/intent/tweet?text=" + text + "&url=https%3A%2F%2Fduel.test&hashtags=x,y");
    }

    OffersEnvironment offers_;
    ShareHost host_{offers_.Root()};
    NoDelegate delegate_;
    ViewLayer layer_{480, 320, 1.0f};
    std::shared_ptr<EmbeddedWebViewController> embedded_;
};

}  // namespace

TEST_F(TweetSheetTest, ATweetLinkOpensTheSheetAndItsPostReachesTheHost)
{
    ASSERT_TRUE(SocialAccounts::SetForTests("twitter", "granted", {"velmo_cmdr", "second"}, host_.Service()));
    EXPECT_TRUE(TwitterHandler::CanSendTweet());
    EXPECT_FALSE(ClickTweet("hello%20there"));  // refused: it does not load in place
    EXPECT_EQ(Sheet(), nullptr);                // the access answer comes from the main queue
    ASSERT_TRUE(PumpUntil([&] { return Sheet() != nullptr; }));
    ShareSheetViewController& sheet = *Sheet();
    EXPECT_EQ(embedded_->PresentedViewController(), &sheet);
    EXPECT_EQ(sheet.Account(), "velmo_cmdr");
    EXPECT_EQ(sheet.Text(), "hello there #x #y");
    EXPECT_EQ(sheet.Url(), "https://duel.test");
    // The sheet covers the screen: a tap on its Post button posts.
    layer_.Render();
    const Point post = sheet.PostButton().ConvertToLayer({10, 10});
    layer_.TouchBegan(post.x / 480, post.y / 320, 1);
    layer_.TouchEnded(post.x / 480, post.y / 320, 1);
    EXPECT_TRUE(sheet.IsSending());
    ASSERT_TRUE(PumpUntil([&] { return Sheet() == nullptr; }));
    EXPECT_EQ(embedded_->PresentedViewController(), nullptr);
    EXPECT_EQ(host_.Lines(),
              (std::vector<std::string>{"share account=velmo_cmdr status=hello there #x #y url=https://duel.test"}));

    // The account is held: a later tweet goes straight to the sheet, even with access now refused.
    ASSERT_TRUE(SocialAccounts::SetForTests("twitter", "refused", {"velmo_cmdr"}, host_.Service()));
    EXPECT_FALSE(ClickTweet("again"));
    EXPECT_NE(Sheet(), nullptr);
    Sheet()->CancelButton().SendActions(Control::EVENT_TOUCH_UP_INSIDE);
    ASSERT_TRUE(PumpUntil([&] { return Sheet() == nullptr && embedded_->PresentedViewController() == nullptr; }));
    EXPECT_EQ(host_.Lines().size(), 1u);  // a cancel posts nothing
}

TEST_F(TweetSheetTest, WithoutAccessOrAccountOrServiceTheTweetIsDropped)
{
    struct Case {
        const char* what;
        const char* access;
        std::vector<std::string> accounts;
        bool service;
    };
    const Case cases[] = {
        {"access refused", "refused", {"velmo_cmdr"}, true},
        {"the store fails", "error", {"velmo_cmdr"}, true},
        {"no account", "granted", {}, true},
        {"an account name that is no plain name", "granted", {"../x"}, true},
        {"no service to post to", "granted", {"velmo_cmdr"}, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SocialAccounts::SetForTests("twitter", c.access, c.accounts, c.service ? host_.Service() : ""));
        EXPECT_FALSE(ClickTweet("dropped")) << c.what;  // still refused in place
        MainQueue::Shared().RunPending();
        MainQueue::Shared().RunPending();
        EXPECT_EQ(Sheet(), nullptr) << c.what;
        EXPECT_EQ(embedded_->PresentedViewController(), nullptr) << c.what;
    }
    // A service that is not https, nor http to this machine, is no service.
    ASSERT_TRUE(SocialAccounts::SetForTests("twitter", "granted", {"velmo_cmdr"}, "http://share.example.test/post"));
    EXPECT_EQ(SocialAccounts::ServiceAddress("twitter"), "");
    EXPECT_FALSE(TwitterHandler::CanSendTweet());
    EXPECT_TRUE(host_.Lines().empty());
}
