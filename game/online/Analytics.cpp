#include "game/online/Analytics.h"

#include "platform/services/AnalyticsService.h"

#include <cstring>
#include <map>
#include <utility>

namespace {

void CopyCut(char* out, const char* text)
{
    const size_t length = text ? strnlen(text, AnalyticsArg::kMaxText) : 0;
    if (length)
        std::memcpy(out, text, length);
    out[length] = 0;
}

}  // namespace

void AnalyticsArg::MakeText(AnalyticsArg& arg, const char* name, const char* text)
{
    CopyCut(arg.name, name);
    CopyCut(arg.text, text);
    arg.type = TYPE_TEXT;
}

void AnalyticsArg::MakeFloat(AnalyticsArg& arg, const char* name, float value)
{
    CopyCut(arg.name, name);
    arg.floatValue = value;
    arg.type = TYPE_FLOAT;
}

void AnalyticsArg::MakeInt(AnalyticsArg& arg, const char* name, int32_t value)
{
    CopyCut(arg.name, name);
    arg.intValue = value;
    arg.type = TYPE_INT;
}

void Analytics::Configure(AnalyticsService* service, std::string account, std::string key)
{
    service_ = service;
    account_ = std::move(account);
    key_ = std::move(key);
}

void Analytics::EndSession()
{
    if (!enabled_ || sessionEnded_ || !service_)
        return;
    service_->EndSession();
    sessionEnded_ = true;
}

void Analytics::RestartSession()
{
    if (!enabled_ || !sessionEnded_ || !service_)
        return;
    service_->StartSession(account_, key_);
    sessionEnded_ = false;
}

void Analytics::LogEvent(const char* name, const DynArray<AnalyticsArg>& arguments)
{
    if (!enabled_ || sessionEnded_ || !service_ || !name)
        return;
    std::map<std::string, AnalyticsValue> table;
    for (const AnalyticsArg& arg : arguments) {
        switch (arg.type) {
        case AnalyticsArg::TYPE_TEXT: table[arg.name] = std::string(arg.text); break;
        case AnalyticsArg::TYPE_FLOAT: table[arg.name] = arg.floatValue; break;
        case AnalyticsArg::TYPE_INT: table[arg.name] = int(arg.intValue); break;
        default: break;
        }
    }
    service_->LogEvent(name, table);
}

void Analytics::LogEvent(const char* name, const DynArray<AnalyticsParameter>& parameters)
{
    DynArray<AnalyticsArg> arguments;
    for (const AnalyticsParameter& parameter : parameters) {
        AnalyticsArg& arg = arguments.AddDefault();
        if (parameter.isNumber)
            AnalyticsArg::MakeFloat(arg, parameter.name.Get(), float(parameter.number));
        else
            AnalyticsArg::MakeText(arg, parameter.name.Get(), parameter.text.Get());
    }
    LogEvent(name, arguments);
}
