/*
 * Obtains a device token from a file, or makes one, and reports the result through the main queue.
 * Register does the file work in the caller's thread and sets the registered flag before the
 * answer is posted. Unregister clears only that flag: the token file stays, and an answer already
 * queued still arrives.
 */
#include "platform/services/PushNotifications.h"

#include "platform/services/MainQueue.h"
#include "platform/services/ServiceFiles.h"

#include "core/base/GameConsole.h"

#include <random>
#include <utility>

namespace {

constexpr const char* kTokenFile = "DeviceToken";

}  // namespace

PushNotifications::PushNotifications(std::string folder) : folder_(std::move(folder))
{
}

bool PushNotifications::LoadOrCreateToken(std::string& token, std::string& error) const
{
    const std::string path = folder_ + "/" + kTokenFile;
    // An existing file is never replaced: one that cannot be read or has the wrong size makes
    // registration fail instead of changing the device's token.
    if (ServiceFiles::GetMode(path) >= 0) {
        if (ServiceFiles::ReadWholeFile(path, token, kTokenBytes) && token.size() == kTokenBytes)
            return true;
        error = "the kept device token " + path + " is damaged";
        return false;
    }
    if (!ServiceFiles::MakeFolder(folder_, 0700)) {
        error = "cannot make " + folder_;
        return false;
    }
    std::random_device source;
    token.resize(kTokenBytes);
    // Each draw from the random source supplies one byte, its low 8 bits.
    for (char& byte : token)
        byte = char(uint8_t(source()));
    if (!ServiceFiles::WriteFileAtomically(path, token, 0600)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

void PushNotifications::Register()
{
    std::string token;
    std::string error;
    const bool ok = LoadOrCreateToken(token, error);
    registered_.store(ok);
    MainQueue::Shared().Post([this, ok, token = std::move(token), error = std::move(error)]() {
        // Read when the answer runs, not when it was posted, so a delegate cleared in between gets
        // nothing.
        PushNotificationsDelegate* delegate = delegate_.load();
        if (!delegate)
            return;
        // The pointer refers to the job's own copy of the token; a delegate that needs the bytes
        // after the call must copy them.
        if (ok)
            delegate->DidRegisterForRemoteNotifications(reinterpret_cast<const uint8_t*>(token.data()), token.size());
        else
            delegate->DidFailToRegisterForRemoteNotifications(kErrorNoToken, error);
    });
}

void PushNotifications::Unregister()
{
    registered_.store(false);
}
