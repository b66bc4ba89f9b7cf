#pragma once
// The iCloud document containers of the device: "<device>/Ubiquity/<id>/",
// a folder per container identifier. A container exists only when the
// device is set up for it (signed in to iCloud with the application entitled
// to it): CreateContainer does that set-up (the device's owner, tests).
// Applications of one device folder that name the same container share its
// documents. Documents are whole files, owner-only, replaced atomically.
//
// Any thread.

#include <string>

namespace UbiquityContainer {

// The container's folder, or empty when the device has no such container
// (or the identifier is no plain name).
std::string URLForUbiquityContainerIdentifier(const std::string& identifier);
// Makes the container's folder (owner-only); false when it cannot be made.
bool CreateContainer(const std::string& identifier);

// A document of a container (path from URLForUbiquityContainerIdentifier
// plus "/" and its name): false when it cannot be read or exceeds maxBytes.
bool ReadDocument(const std::string& path, std::string& bytes, size_t maxBytes);
bool WriteDocument(const std::string& path, const std::string& bytes);

}  // namespace UbiquityContainer
