/*
 * Stores each secret as its own file and answers with keychain status numbers. The public item
 * operations build or take a query, hold the lock for the whole check and file access, and leave
 * the work to ReadItem, WriteItem or a file removal. CheckAccess, ReadItem and WriteItem take no
 * lock themselves: they count on the caller holding it, since the mutex is not recursive.
 * Operations that change items are recorded in the call log before the lock is taken, reads are
 * not.
 */
#include "platform/services/Keychain.h"

#include "platform/services/DeviceFolder.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/ServiceFiles.h"

#include "core/base/GameConsole.h"

#include <algorithm>

Keychain::Keychain(std::string folder)
    : folder_(folder.empty() ? DeviceFolder::SubFolder("Keychain") : std::move(folder))
{
}

void Keychain::SetAccessGroups(std::vector<std::string> groups)
{
    // Replaces the whole list, under the lock because CheckAccess searches it from other threads.
    std::lock_guard<std::mutex> guard(lock_);
    accessGroups_ = std::move(groups);
}

void Keychain::SetScriptedWriteStatus(int status)
{
    std::lock_guard<std::mutex> guard(lock_);
    scriptedWriteStatus_ = status;
}

std::string Keychain::ItemPath(const std::string& service, const std::string& account) const
{
    return ItemPath(KeychainQuery{service, account, std::string()});
}

std::string Keychain::ItemPath(const KeychainQuery& query) const
{
    // The application's own items keep the name they always had; a shared
    // group's items carry the group first.
    const std::string group = query.accessGroup.empty() ? std::string() : ServiceFiles::ToHex(query.accessGroup) + ".";
    // An own item becomes "S.A.item" and a group's item "G.S.A.item", each part passed through
    // ToHex. Changing this layout would orphan the items already stored.
    return folder_ + "/" + group + ServiceFiles::ToHex(query.service) + "." + ServiceFiles::ToHex(query.account) +
           ".item";
}

bool Keychain::SetItem(const std::string& service, const std::string& account, const std::string& secret)
{
    Record("Keychain.Set(" + service + "," + account + ")");
    std::lock_guard<std::mutex> guard(lock_);
    // Goes straight to WriteItem, so an existing item is replaced, where AddItem would answer
    // KEYCHAIN_DUPLICATE_ITEM.
    if (WriteItem(KeychainQuery{service, account, std::string()}, secret) != KEYCHAIN_SUCCESS) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "Keychain: cannot keep the item %s/%s", service.c_str(), account.c_str());
        return false;
    }
    return true;
}

bool Keychain::GetItem(const std::string& service, const std::string& account, std::string& secret) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ReadItem(KeychainQuery{service, account, std::string()}, secret) == KEYCHAIN_SUCCESS;
}

bool Keychain::DeleteItem(const std::string& service, const std::string& account)
{
    // Takes no lock here, because the overload it calls locks and records the deletion; locking
    // twice would deadlock.
    return DeleteItem(KeychainQuery{service, account, std::string()}) == KEYCHAIN_SUCCESS;
}

int Keychain::CopyItemData(const KeychainQuery& query, std::string& data) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const int access = CheckAccess(query);
    if (access != KEYCHAIN_SUCCESS) {
        // ReadItem clears the output itself, but a refused query never gets there, so an older
        // value in the caller's string is wiped here.
        data.clear();
        return access;
    }
    return ReadItem(query, data);
}

int Keychain::AddItem(const KeychainQuery& query, const std::string& data)
{
    Record("Keychain.Add(" + query.service + "," + query.account + ")");
    std::lock_guard<std::mutex> guard(lock_);
    const int access = CheckAccess(query);
    if (access != KEYCHAIN_SUCCESS)
        return access;
    // A mode of 0 or more means the file exists. Checking and writing under one lock keeps two
    // threads from both adding the same item.
    if (ServiceFiles::GetMode(ItemPath(query)) >= 0)
        return KEYCHAIN_DUPLICATE_ITEM;
    return WriteItem(query, data);
}

int Keychain::UpdateItem(const KeychainQuery& query, const std::string& data)
{
    Record("Keychain.Update(" + query.service + "," + query.account + ")");
    std::lock_guard<std::mutex> guard(lock_);
    const int access = CheckAccess(query);
    if (access != KEYCHAIN_SUCCESS)
        return access;
    if (ServiceFiles::GetMode(ItemPath(query)) < 0)
        return KEYCHAIN_ITEM_NOT_FOUND;
    return WriteItem(query, data);
}

int Keychain::DeleteItem(const KeychainQuery& query)
{
    Record("Keychain.Delete(" + query.service + "," + query.account + ")");
    std::lock_guard<std::mutex> guard(lock_);
    const int access = CheckAccess(query);
    if (access != KEYCHAIN_SUCCESS)
        return access;
    return ServiceFiles::RemoveFile(ItemPath(query)) ? KEYCHAIN_SUCCESS : KEYCHAIN_ITEM_NOT_FOUND;
}

int Keychain::CheckAccess(const KeychainQuery& query) const
{
    // Refuses the query just when both names are empty; one of them alone is enough. This comes
    // before the group check, so a nameless query answers KEYCHAIN_PARAM whatever its group.
    if (query.service.empty() && query.account.empty())
        return KEYCHAIN_PARAM;
    if (query.accessGroup.empty() ||
        std::find(accessGroups_.begin(), accessGroups_.end(), query.accessGroup) != accessGroups_.end())
        return KEYCHAIN_SUCCESS;
    return KEYCHAIN_NO_ACCESS;
}

int Keychain::ReadItem(const KeychainQuery& query, std::string& data) const
{
    data.clear();
    const std::string path = ItemPath(query);
    const int mode = ServiceFiles::GetMode(path);
    if (mode < 0)
        return KEYCHAIN_ITEM_NOT_FOUND;
    // Group and other bits must be clear on both the file and the folder: 0600 & 077 is 0 and
    // passes, 0644 & 077 is 044 and is refused. A negative folder mode also has those bits set, so
    // it is refused too.
    if ((mode & 077) != 0 || (ServiceFiles::GetMode(folder_) & 077) != 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "Keychain: the item %s/%s is readable by others and is not used",
                             query.service.c_str(), query.account.c_str());
        return KEYCHAIN_ITEM_NOT_FOUND;
    }
    return ServiceFiles::ReadWholeFile(path, data, kMaxItemBytes) ? KEYCHAIN_SUCCESS : KEYCHAIN_ITEM_NOT_FOUND;
}

int Keychain::WriteItem(const KeychainQuery& query, const std::string& data)
{
    // The scripted status comes first, so a test gets it even for data over the size limit, and
    // nothing touches the disk. Exactly 65536 bytes still fit; 65537 answer KEYCHAIN_PARAM.
    if (scriptedWriteStatus_ != KEYCHAIN_SUCCESS)
        return scriptedWriteStatus_;
    if (data.size() > kMaxItemBytes)
        return KEYCHAIN_PARAM;
    if (!ServiceFiles::MakeFolder(folder_, 0700) || !ServiceFiles::WriteFileAtomically(ItemPath(query), data, 0600))
        return KEYCHAIN_NOT_AVAILABLE;
    return KEYCHAIN_SUCCESS;
}

void Keychain::Record(const std::string& call) const
{
    if (log_)
        log_->Record(call);
}
