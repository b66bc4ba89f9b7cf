// The social host's page routes: pages and images of the content folder,
// and nothing outside it.

#include "PageRoutes.h"

#include "engine/core/files/TestSupport.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

// Builds a scratch content folder, serves it through AddPageRoutes on a loopback server running in
// a second thread, and sends a table of requests to it with an HTTP client. Rows with a body must
// come back with exactly those bytes, while rows without one must get 404. The server is bound
// before its thread starts, and it is stopped before the join, because the listening call returns
// only then.
TEST(SocialHostPages, ServesPagesAndImagesAndNothingElse)
{
    testsupport::ScratchFolder content;
    testsupport::WriteHostFile(content / "pages/profile.luid", R"({"data": {"title": "Profile"}})");
    testsupport::WriteHostFile(content / "pages/images/avatar.png", "PNGBYTES");
    testsupport::WriteHostFile(content / "secret.luid", "outside");
    testsupport::WriteHostFile(content / "pages/notes.txt", "not a page");

    httplib::Server server;
    AddPageRoutes(server, content.Path());
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&server] { server.listen_after_bind(); });
    httplib::Client client("127.0.0.1", port);

    struct Case {
        const char* path;
        int status;
        const char* body;
    };
    // The second row shows that a query string plays no part in finding the page. The %2e%2e%2f
    // row is ../ in escaped form.
    for (const Case& c : {Case{"/lite/profile.luid", 200, R"({"data": {"title": "Profile"}})"},
                          Case{"/lite/profile.luid?u=1&sig=x", 200, R"({"data": {"title": "Profile"}})"},
                          Case{"/lite/images/avatar.png", 200, "PNGBYTES"}, Case{"/lite/missing.luid", 404, nullptr},
                          Case{"/lite/../secret.luid", 404, nullptr}, Case{"/lite/%2e%2e%2fsecret.luid", 404, nullptr},
                          Case{"/lite/notes.txt", 404, nullptr}, Case{"/lite/images/../profile.luid", 404, nullptr},
                          Case{"/profile.luid", 404, nullptr}}) {
        httplib::Result result = client.Get(c.path);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.path;
        // A null body marks a refused request. The word looked for is the content of secret.luid,
        // which lies above pages.
        if (c.body)
            EXPECT_EQ(result->body, c.body) << c.path;
        else
            EXPECT_EQ(result->body.find("outside"), std::string::npos) << c.path;
    }
    server.stop();
    thread.join();
}
