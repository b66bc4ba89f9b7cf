#include "platform/services/Keychain.h"

#include "platform/services/DeviceFolder.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/ServiceFiles.h"

#include "core/base/GameConsole.h"

Keychain::Keychain(std::string folder)
    : folder_(folder.empty() ? DeviceFolder::SubFolder("Keychain") : std::move(folder))
{
}

std::string Keychain::ItemPath(const std::string& service, const std::string& account) const
{
    return folder_ + "/" + ServiceFiles::ToHex(service) + "." + ServiceFiles::ToHex(account) + ".item";
}

bool Keychain::SetItem(const std::string& service, const std::string& account, const std::string& secret)
{
    Record("Keychain.Set(" + service + "," + account + ")");
    std::lock_guard<std::mutex> guard(lock_);
    if (secret.size() > kMaxItemBytes || !ServiceFiles::MakeFolder(folder_, 0700) ||
        !ServiceFiles::WriteFileAtomically(ItemPath(service, account), secret, 0600)) {
        gConsole.PrintErrorf(0, "Keychain: cannot keep the item %s/%s", service.c_str(), account.c_str());
        return false;
    }
    return true;
}

bool Keychain::GetItem(const std::string& service, const std::string& account, std::string& secret) const
{
    secret.clear();
    std::lock_guard<std::mutex> guard(lock_);
    const std::string path = ItemPath(service, account);
    const int mode = ServiceFiles::GetMode(path);
    if (mode < 0)
        return false;
    if ((mode & 077) != 0 || (ServiceFiles::GetMode(folder_) & 077) != 0) {
        gConsole.PrintErrorf(0, "Keychain: the item %s/%s is readable by others and is not used", service.c_str(),
                             account.c_str());
        return false;
    }
    return ServiceFiles::ReadWholeFile(path, secret, kMaxItemBytes);
}

bool Keychain::DeleteItem(const std::string& service, const std::string& account)
{
    Record("Keychain.Delete(" + service + "," + account + ")");
    std::lock_guard<std::mutex> guard(lock_);
    return ServiceFiles::RemoveFile(ItemPath(service, account));
}

void Keychain::Record(const std::string& call) const
{
    if (log_)
        log_->Record(call);
}
