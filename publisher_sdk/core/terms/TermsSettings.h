#pragma once
// The host application's settings of the terms gate: the terms server's
// root address ("https://host[:port][/path]"; plain http only for a
// loopback host, a local test server) and the publisher's legal-text site
// that the default addresses of the three legal documents point to (https).
// Without a terms server the gate never downloads and decides from its
// stored state alone.
//
// Main thread, before the gate is made.

#include <string>

namespace TermsSettings {

// False (logged) for an address that is not such a root; the setting is then cleared.
bool SetTermsServer(const std::string& rootUrl);
const std::string& TermsServer();
// An https root; false (logged, the built-in site stays) for anything else.
bool SetLegalHost(const std::string& rootUrl);
// "https://legal.dravensol.com" unless set.
const std::string& LegalHost();
// The application's bundle identifier the terms request names
// ("com.dravensol.tessaryvelmo" unless set; letters, digits, "." and "-").
bool SetBundleIdentifier(const std::string& identifier);
const std::string& BundleIdentifier();
void Reset();

// The text is a country code the gate may send: two or three ASCII letters.
bool IsValidCountryCode(const std::string& code);
// The address may be linked from the terms screen: an https URL written
// "https://host...".
bool IsSecureLink(const std::string& url);

}  // namespace TermsSettings
