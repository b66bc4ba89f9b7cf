#pragma once
// A failure as the SDK reports it: an error object of the platform with a
// domain ("LumeretSession", "LumeretTheme", "Lumeret"), a code, the
// localised description and, where a file is concerned, its path.

#include <string>

struct LMError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
    std::string filePath;

    static LMError Make(std::string domain, int code, std::string description, std::string path = std::string())
    {
        return LMError{std::move(domain), code, std::move(description), std::move(path)};
    }
};
