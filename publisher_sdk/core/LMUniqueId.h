#pragma once
// A generated user id: the text of a fresh random UUID as the platform
// writes it (36 characters, upper-case hexadecimal digits in groups of 8, 4,
// 4, 4 and 12 joined by hyphens). Archived under the one key
// "LMUniqueId_uid", written only when the id is set.
//
// Main thread (any thread for a private instance).

#include "LMValue.h"

#include <memory>
#include <string>

class LMUniqueId : public LMArchivable {
public:
    // A new id (init).
    LMUniqueId();
    // The given id (initWithId:); empty: no id.
    explicit LMUniqueId(std::string id) : uniqueId_(std::move(id)) {}

    // Replaces the id with a new one.
    void CreateUniqueId();
    const std::string& Uid() const { return uniqueId_; }
    const std::string& UniqueId() const { return uniqueId_; }
    void SetUniqueId(std::string id) { uniqueId_ = std::move(id); }

    // A new UUID text.
    static std::string NewUUIDString();

    std::string ArchiveClassName() const override { return "LMUniqueId"; }
    void EncodeWithCoder(LMDictionary& coder) const override;
    // initWithCoder: a missing or non-string id reads back as no id.
    static std::shared_ptr<LMArchivable> DecodeFromCoder(const LMDictionary& coder);

private:
    std::string uniqueId_;
};
