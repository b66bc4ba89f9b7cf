// The interstitial's page: an unpacked package's index.html and style sheet
// (the input split at the first NUL: page, then sheet) made safe to show,
// then shown in the platform's web view.
//
// Oracles: no element that runs or loads anything is left (script, frame,
// object, embed, base), also after sanitizing the safe page again; the web
// view lays it out.

#include "common/FuzzSupport.h"

#include "publisher_sdk/offers/InterstitialPage.h"

#include "platform/views/WebView.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// No element that runs or loads anything opens in the page.
bool HoldsNothingActive(const std::string& page)
{
    const std::string lower = Lower(page);
    for (const std::string element : {"script", "iframe", "object", "embed", "base", "frame", "applet", "noscript"}) {
        const std::string open = "<" + element;
        for (size_t at = lower.find(open); at != std::string::npos; at = lower.find(open, at + 1)) {
            const size_t next = at + open.size();
            if (next >= lower.size() || !(std::isalnum(static_cast<unsigned char>(lower[next])) || lower[next] == '-'))
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string html = input.substr(0, split);
    const std::string folder = fuzzsupport::ScratchFolder();
    {
        std::ofstream sheet(folder + "/style.css", std::ios::binary | std::ios::trunc);
        if (split != std::string::npos)
            sheet << input.substr(split + 1);
    }
    const std::string page = InterstitialPage::Sanitize(html, folder);
    FUZZ_CHECK(HoldsNothingActive(page));
    FUZZ_CHECK(HoldsNothingActive(InterstitialPage::Sanitize(page, std::string())));
    WebView view(Rect{0, 0, 320, 240});
    view.LoadHTMLString(page, "offers-package:index.html");
    view.ContentHeight();
    return 0;
}
