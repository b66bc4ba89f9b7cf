#pragma once
// Opening an address in the system's browser ("openURL:"), as the phone's
// application does. Only http and https addresses are opened. What opens
// them is the device's: the window shell installs a browser launcher; a
// headless device has no browser and says so. Every request is recorded in
// the attached call log ("Application.OpenURL(<address>)").
//
// Main thread.

#include <functional>
#include <string>

class PlatformCallLog;

namespace UrlOpener {

using Browser = std::function<bool(const std::string& url)>;

// False (logged) for an address that is not http or https or that holds a
// control character, and when the device has no browser or the browser
// refused it.
bool OpenURL(const std::string& url);
// Null: no browser (the default).
void SetBrowser(Browser browser);
void SetCallLog(PlatformCallLog* log);
// A browser that hands the address to the desktop's opener (xdg-open).
Browser DesktopBrowser();

}  // namespace UrlOpener
