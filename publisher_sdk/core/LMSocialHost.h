#pragma once
// The social host: the one server of the SDK, a setting of the host
// application given before the session starts ("https://host[:port]"; plain
// "http://" is accepted only for a loopback host, a local test server). The
// social root "<base>/lite/" holds every page, image and signed report; the
// push root is "<base>/lumeret/".
//
// Main thread, before the session is created.

#include <string>

namespace LMSocialHost {

// False (logged) for a text that is not such an address; the host is then unset.
bool Set(const std::string& baseUrl);
void Clear();
bool IsSet();
// "https://host[:port]" as given, without a trailing "/"; empty when unset.
const std::string& Base();
// The host's name (for reachability and the cookie domain).
const std::string& Name();
std::string SocialRoot();
std::string PushRoot();

}  // namespace LMSocialHost
