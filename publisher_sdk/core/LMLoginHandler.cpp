#include "LMLoginHandler.h"

#include "LMClock.h"
#include "LMDataStore.h"
#include "LMPrivateSession.h"
#include "LMSharedInstance.h"
#include "records/LMAbstractServerData.h"
#include "records/LMAsyncPostManager.h"
#include "records/LMFetchManager.h"

#include "platform/services/NotificationCenter.h"

namespace {

LMSharedInstance<LMLoginHandler> gShared;

// Seconds from 1 January 1970 to 1 January 2001, the platform's reference date.
constexpr double kReferenceDateOffset = 978307200.0;

} // namespace

LMLoginHandler& LMLoginHandler::SharedInstance()
{
    return *gShared.GetOrMake([] { return new LMLoginHandler(); });
}

LMLoginHandler* LMLoginHandler::SharedInstanceIfExists()
{
    return gShared.IfExists();
}

void LMLoginHandler::ReleaseSharedInstance()
{
    gShared.Release();
}

LMLoginHandler::LMLoginHandler()
{
    NotificationCenter::Default().AddObserver(this, std::string(), nullptr, [this](const Notification& notification) {
        const LMFetchManager* fetchManager = LMFetchManager::SharedInstanceIfExists();
        if (fetchManager && notification.object == fetchManager)
            FetchUpdateNotification(notification);
    });
}

LMLoginHandler::~LMLoginHandler()
{
    NotificationCenter::Default().RemoveObserver(this);
}

bool LMLoginHandler::GetCachedBoolFrom(int& cache, const char* key)
{
    if (cache == 0)
        cache = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), key).AsBool() ? 2 : 1;
    return cache == 2;
}

void LMLoginHandler::SetCachedBoolTo(bool value, int& cache, const char* key)
{
    const int wanted = value ? 2 : 1;
    if (cache == wanted)
        return;
    LMDataStore& store = LMDataStore::SharedInstance();
    store.Dictionary()[key] = LMValue::Bool(value);
    cache = wanted;
    store.WriteToFile();
}

bool LMLoginHandler::IsFirstUiActivationToday() const
{
    const LMValue stored = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), kUiActivatedTimerKey);
    if (!stored.IsNumber())
        return true;
    const double elapsed = (LMClock::Now() - kReferenceDateOffset) - stored.AsDouble();
    return elapsed > kFirstActivationPeriodSeconds;
}

void LMLoginHandler::SetIsFirstUiActivationToday(bool first)
{
    const bool isFirst = IsFirstUiActivationToday();
    LMDataStore& store = LMDataStore::SharedInstance();
    if (first) {
        if (isFirst)
            return;
        store.Dictionary().erase(kUiActivatedTimerKey);
        store.WriteToFile();
        return;
    }
    if (!isFirst)
        return;
    store.Dictionary()[kUiActivatedTimerKey] = LMValue::Double(LMClock::Now() - kReferenceDateOffset);
    store.WriteToFile();
}

void LMLoginHandler::UiHasBeenActivated()
{
    if (!ActivatedUiProxy()) {
        KickOffRetryOnCommsManagers();
        // The historic Game Center data would be asked for here; Game Center
        // support is off on this platform.
        SetActivatedUiProxy(true);
    }
}

void LMLoginHandler::FetchUpdateNotification(const Notification& notification)
{
    const nlohmann::json& info = notification.userInfo;
    if (!info.is_object() || !info.contains("status") || LMIntValue(info["status"]) != 1)
        return;
    const auto url = info.find("url");
    if (url == info.end() || !url->is_string())
        return;
    const std::string& text = url->get_ref<const std::string&>();
    if (text.find("termsAccepted=true") != std::string::npos)
        TosWereAccepted();
    else if (text.find("termsAccepted=false") != std::string::npos)
        TosWereDeclined();
}

void LMLoginHandler::TosWereAccepted()
{
    SetTosAcceptedProxy(true);
    KickOffRetryOnCommsManagers();
}

void LMLoginHandler::KickOffRetryOnCommsManagers()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session || !session->PostManager())
        return;
    session->PostManager()->RetryAllPosts();
    session->PostManager()->StartPosting();
}
