#include "LMCloudDataSharingStore.h"

#include "LMDebugLog.h"
#include "LMKeyedArchive.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/UbiquityContainer.h"

#include <mutex>

namespace {

std::mutex gSettingsLock;
std::string gSharedContainer = "D7RV3NS0L1.com.dravensol.sharedstore";
std::string gSupportAddress = "https://developer.dravensol.com/lumeret/icloud";

}  // namespace

void LMCloudDataSharingStore::SetSharedContainerIdentifier(const std::string& identifier)
{
    std::lock_guard<std::mutex> guard(gSettingsLock);
    gSharedContainer = identifier;
}

void LMCloudDataSharingStore::SetDeveloperSupportAddress(const std::string& address)
{
    std::lock_guard<std::mutex> guard(gSettingsLock);
    gSupportAddress = address;
}

std::vector<std::string> LMCloudDataSharingStore::ContainerIdentifiers()
{
    std::lock_guard<std::mutex> guard(gSettingsLock);
    return {gSharedContainer, "test1", "test3"};
}

LMCloudDataSharingStore::LMCloudDataSharingStore()
{
    ubiquityContainerUrl_ = DetermineBestUbiquityContainer();
    if (ubiquityContainerUrl_.empty()) {
        std::string address;
        {
            std::lock_guard<std::mutex> guard(gSettingsLock);
            address = gSupportAddress;
        }
        LMErrorLog("%s No ubiquity containers configured for iCloud - please see %s", kLumeretErrorPrefix,
                   address.c_str());
        return;
    }
    documentPath_ = ubiquityContainerUrl_ + "/" + kDocumentName;
    MainQueue::Shared().Post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock())
            OpenDocument();
    });
}

LMCloudDataSharingStore::~LMCloudDataSharingStore()
{
    alive_.reset();
}

std::string LMCloudDataSharingStore::DetermineBestUbiquityContainer() const
{
    for (const std::string& identifier : ContainerIdentifiers()) {
        std::string url = UbiquityContainer::URLForUbiquityContainerIdentifier(identifier);
        if (!url.empty())
            return url;
    }
    return std::string();
}

void LMCloudDataSharingStore::OpenDocument()
{
    if (doneInitialOpen_ || documentPath_.empty())
        return;
    // Opened or not, the store is ready from now on: a document that does
    // not open reads as no record and is written at the next resolve.
    doneInitialOpen_ = true;
    NotificationCenter::Default().Post(LMDataSharing::kStoreReady, static_cast<const LMDataSharingStore*>(this));
}

bool LMCloudDataSharingStore::LoadFromContents(const std::string& bytes, LMDataSharingDataRef& record)
{
    record.reset();
    LMValue root;
    if (!LMKeyedArchive::UnarchiveData(bytes, root))
        return false;
    const auto loaded = root.ObjectAs<LMDataSharingData>();
    if (!loaded)
        return false;
    record = loaded->CopyWithoutCookies();
    return true;
}

std::string LMCloudDataSharingStore::ContentsForRecord(const LMDataSharingData* record)
{
    return LMKeyedArchive::ArchivedData(record ? LMValue::Object(record->CopyWithoutCookies()) : LMValue());
}

LMDataSharingDataRef LMCloudDataSharingStore::ReadDocument() const
{
    std::string bytes;
    LMDataSharingDataRef record;
    if (UbiquityContainer::ReadDocument(documentPath_, bytes, kMaxDocumentBytes))
        LoadFromContents(bytes, record);
    return record;
}

void LMCloudDataSharingStore::SaveDocument(const LMDataSharingData* record)
{
    if (!UbiquityContainer::WriteDocument(documentPath_, ContentsForRecord(record)))
        LMErrorLog("%s [LMCloudDataSharingStore] the identity document cannot be saved", kLumeretErrorPrefix);
}

LMDataSharingDataRef LMCloudDataSharingStore::DataFromStore()
{
    if (!doneInitialOpen_)
        return nullptr;
    return ReadDocument();
}

void LMCloudDataSharingStore::PutDataToStore(const LMDataSharingData& record)
{
    if (!doneInitialOpen_)
        return;
    const LMDataSharingDataRef wanted = record.CopyWithoutCookies();
    const LMDataSharingDataRef held = ReadDocument();
    if (held && held->IsEqual(wanted.get()))
        return;
    SaveDocument(wanted.get());
}

void LMCloudDataSharingStore::ClearDataFromStore()
{
    if (doneInitialOpen_)
        SaveDocument(nullptr);
}
