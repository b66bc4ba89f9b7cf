#include "platform/services/UrlOpener.h"

#include "platform/services/PlatformCallLog.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

extern char** environ;

namespace {

UrlOpener::Browser gBrowser;
PlatformCallLog* gLog = nullptr;

}  // namespace

bool UrlOpener::OpenURL(const std::string& url)
{
    if (gLog)
        gLog->Record("Application.OpenURL(" + url + ")");
    // A control character (CR/LF above all) would let the address carry more
    // than an address to whatever reads it next.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UrlOpener: not opening an address that holds a control character");
        return false;
    }
    if (strncasecmp(url.c_str(), "https://", 8) != 0 && strncasecmp(url.c_str(), "http://", 7) != 0) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UrlOpener: not opening an address that is not http or https");
        return false;
    }
    if (!gBrowser) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "UrlOpener: this device has no browser; not opening %.*s", 300,
                        url.c_str());
        return false;
    }
    return gBrowser(url);
}

void UrlOpener::SetBrowser(Browser browser)
{
    gBrowser = std::move(browser);
}

void UrlOpener::SetCallLog(PlatformCallLog* log)
{
    gLog = log;
}

UrlOpener::Browser UrlOpener::DesktopBrowser()
{
    return [](const std::string& url) {
        // The address is one argument of its own: no shell sees it.
        char program[] = "xdg-open";
        std::string argument = url;
        char* argv[] = {program, argument.data(), nullptr};
        pid_t child = 0;
        if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) {
            gConsole.PrintWarningf(CHANNEL_ENGINE, "UrlOpener: no desktop opener (xdg-open) to open the address");
            return false;
        }
        // The opener hands the address on and ends; it is not waited for here.
        return true;
    };
}
