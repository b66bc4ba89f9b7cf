#pragma once
// The gate's resource bundle "AgeVerification.bundle" in the application
// bundle: the string table of the gate's texts ("Localizable.json", a JSON
// object of texts by entry name), the pictures under "images" ("<name>.png")
// and the screen layouts ("<layout name>.layout", see platform/views/Layout.h).
// A missing bundle, table or entry answers nothing; the gate's decisions do
// not depend on it.
//
// Main thread.

#include <map>
#include <optional>
#include <string>

class TermsBundle {
public:
    static constexpr const char* kBundleName = "AgeVerification.bundle";

    // "<application bundle>/AgeVerification.bundle".
    static TermsBundle MainBundleResource();
    // A bundle at the given folder (tests).
    explicit TermsBundle(std::string path);

    const std::string& Path() const { return path_; }
    bool Exists() const;
    // The entry of the string table, or nothing.
    std::optional<std::string> String(const std::string& entry) const;
    // The entry, or the fallback text.
    std::string StringOr(const std::string& entry, const std::string& fallback) const;
    std::string ImagePath(const std::string& name) const { return path_ + "/images/" + name + ".png"; }
    std::string LayoutPath(const std::string& name) const { return path_ + "/" + name + ".layout"; }

private:
    std::string path_;
    std::map<std::string, std::string> strings_;
};
