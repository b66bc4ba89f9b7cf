/*
 * Gives the two report types their archived form and back: each encoder fills a keyed dictionary,
 * and a decoder registered under the class name rebuilds the object or refuses it. An id lookup
 * lets callers treat both types alike.
 */
#include "LMGameCenterReports.h"

#include "LMKeyedArchive.h"

#include <cmath>
#include <memory>
#include <mutex>

// DecodeScore reads these same keys, so renaming one here alone would make saved scores
// unreadable.
void LMGameCenterScore::EncodeWithCoder(LMDictionary& coder) const
{
    coder["category"] = LMValue::String(category);
    coder["value"] = LMValue::Int(value);
}

void LMGameCenterAchievement::EncodeWithCoder(LMDictionary& coder) const
{
    coder["identifier"] = LMValue::String(identifier);
    coder["percentComplete"] = LMValue::Double(percentComplete);
}

namespace {

std::shared_ptr<LMArchivable> DecodeScore(const LMDictionary& coder)
{
    const LMValue category = LMDictionaryGet(coder, "category");
    const LMValue value = LMDictionaryGet(coder, "value");
    // Only an integer value passes; a score stored as a double is refused rather than rounded.
    if (!category.IsString() || value.GetKind() != LMValue::KIND_INT)
        return nullptr;
    return std::make_shared<LMGameCenterScore>(category.AsString(), value.AsInt());
}

std::shared_ptr<LMArchivable> DecodeAchievement(const LMDictionary& coder)
{
    const LMValue identifier = LMDictionaryGet(coder, "identifier");
    const LMValue percent = LMDictionaryGet(coder, "percentComplete");
    // NaN and infinities are refused here, so a decoded achievement has a finite percentage.
    if (!identifier.IsString() || !percent.IsNumber() || !std::isfinite(percent.AsDouble()))
        return nullptr;
    return std::make_shared<LMGameCenterAchievement>(identifier.AsString(), percent.AsDouble());
}

}  // namespace

namespace LMGameCenterReports {

void RegisterArchiveClasses()
{
    static std::once_flag once;
    // Each manager constructor calls this; call_once keeps the registration to a single run, even
    // with several threads.
    std::call_once(once, [] {
        LMKeyedArchive::RegisterClass(LMGameCenterScore::kClassName, &DecodeScore);
        LMKeyedArchive::RegisterClass(LMGameCenterAchievement::kClassName, &DecodeAchievement);
    });
}

std::string GameCenterIdOf(const LMValue& report)
{
    if (const auto score = report.ObjectAs<LMGameCenterScore>())
        return score->category;
    if (const auto achievement = report.ObjectAs<LMGameCenterAchievement>())
        return achievement->identifier;
    // Neither type: the empty id is no proof of a match, so callers check the type first.
    return std::string();
}

}  // namespace LMGameCenterReports
