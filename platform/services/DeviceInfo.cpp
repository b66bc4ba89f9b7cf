/*
 * Keeps one description in a function-local static; Reset assigns over it, so references from
 * Current stay valid.
 */
#include "platform/services/DeviceInfo.h"

#include <sys/utsname.h>

DeviceInfo& DeviceInfo::Current()
{
    static DeviceInfo info;
    return info;
}

void DeviceInfo::Reset()
{
    Current() = DeviceInfo();
}

std::string DeviceInfo::MachineName() const
{
    if (!machine.empty())
        return machine;
    utsname name{};
    if (uname(&name) != 0)
        return std::string();
    return name.machine;
}
