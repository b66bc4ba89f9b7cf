/*
 * Turns a container identifier into a folder path below the device's "Ubiquity" folder, after
 * checking that it is a plain name, and passes whole-document reads and writes on to ServiceFiles.
 */
#include "platform/services/UbiquityContainer.h"

#include "platform/services/DeviceFolder.h"
#include "platform/services/ServiceFiles.h"

#include <sys/stat.h>

namespace {

bool IsPlainName(const std::string& identifier)
{
    // "." and ".." would pass the character test below, yet they name the "Ubiquity" folder itself
    // and its parent, so they are refused here.
    if (identifier.empty() || identifier == "." || identifier == ".." || identifier.size() > 255)
        return false;
    for (const char c : identifier) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

std::string ContainerPath(const std::string& identifier)
{
    return DeviceFolder::SubFolder("Ubiquity") + "/" + identifier;
}

}  // namespace

namespace UbiquityContainer {

std::string URLForUbiquityContainerIdentifier(const std::string& identifier)
{
    if (!IsPlainName(identifier))
        return std::string();
    const std::string path = ContainerPath(identifier);
    struct stat info {};
    // The lookup never creates the folder, and a plain file of that name does not count as a
    // container.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::string();
    return path;
}

bool CreateContainer(const std::string& identifier)
{
    return IsPlainName(identifier) && ServiceFiles::MakeFolder(ContainerPath(identifier), 0700);
}

bool ReadDocument(const std::string& path, std::string& bytes, size_t maxBytes)
{
    return ServiceFiles::ReadWholeFile(path, bytes, maxBytes);
}

bool WriteDocument(const std::string& path, const std::string& bytes)
{
    return ServiceFiles::WriteFileAtomically(path, bytes, 0600);
}

}  // namespace UbiquityContainer
