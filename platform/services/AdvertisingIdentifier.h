#pragma once
// The device's advertising identifier, as the advertising framework would
// give it: none on this platform unless a launch option or a test sets one,
// and none while the user limits ad tracking.
//
// Main thread.

#include <optional>
#include <string>

namespace AdvertisingIdentifier {

// The identifier's text; none when there is none or tracking is limited.
std::optional<std::string> Current();
// identifier empty: none.
void Set(const std::string& identifier, bool trackingEnabled = true);

}  // namespace AdvertisingIdentifier
