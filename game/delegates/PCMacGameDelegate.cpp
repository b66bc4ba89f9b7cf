/*
 * Ties the desktop profile list to the script host and to the platform's game services. Account
 * questions pass through one gate that yields the services only while a profile is logged in, so
 * logging out turns them off together. Profile events, whether raised by a log-in or by the
 * profile itself, reach the script class through a single sender.
 */
#include "game/delegates/PCMacGameDelegate.h"

#include "game/profile/PCMacGamerProfile.h"

#include "core/base/GameConsole.h"
#include "core/files/FileSystem.h"
#include "platform/services/GameServices.h"
#include "script/LuaWrapper.h"

#include <string>

PCMacGameDelegate& PCMacGameDelegate::Instance()
{
    static PCMacGameDelegate instance(gLuaWrapper);
    return instance;
}

PCMacGameDelegate::PCMacGameDelegate(LuaWrapper& wrapper) : VKTGameDelegate(wrapper)
{
}

PCMacGameDelegate::~PCMacGameDelegate()
{
    // The profile's stores are written and its listener dropped while this
    // delegate is still whole.
    LogOutProfile();
}

void PCMacGameDelegate::OnInit()
{
    // The list is loaded before the base OnInit, so profiles are already available to whatever
    // that runs; OnClose mirrors the order and closes the list last.
    LoadList();
    VKTGameDelegate::OnInit();
}

void PCMacGameDelegate::OnClose()
{
    VKTGameDelegate::OnClose();
    Close();
}

void PCMacGameDelegate::CollectExtraFiles(int platform, DynArray<NameString>& fileNames)
{
    if (platform == kSaveInfoPlatform) {
        fileNames.Add(NameString("PS3/SaveInfo_ICON0.PNG"));
        fileNames.Add(NameString("PS3/SaveInfo_PIC1.PNG"));
    }
    VKTGameDelegate::CollectExtraFiles(platform, fileNames);
}

GameServices* PCMacGameDelegate::AccountServices() const
{
    return GetLoggedInProfile() ? services_ : nullptr;
}

bool PCMacGameDelegate::IsAccountServiceEnabled()
{
    return AccountServices() != nullptr;
}

bool PCMacGameDelegate::IsAccountSignedIn()
{
    GameServices* services = AccountServices();
    return services && services->IsAuthenticated();
}

NameString PCMacGameDelegate::GetAccountId()
{
    GameServices* services = AccountServices();
    return services && services->IsAuthenticated() ? NameString(services->GetPlayerId()) : NameString();
}

NameString PCMacGameDelegate::GetAccountName()
{
    GameServices* services = AccountServices();
    // A non-null services pointer implies a logged-in profile, so GetName needs no null check of
    // its own here.
    return services && services->IsAuthenticated() ? NameString(GetLoggedInProfile()->GetName()) : NameString();
}

void PCMacGameDelegate::RequestAccountSignIn()
{
    GameServices* services = AccountServices();
    if (!services)
        return;
    // Both are filled in by Authenticate and are read only when it returns false.
    int code = 0;
    std::string text;
    if (!services->Authenticate(code, text))
        gConsole.PrintWarningf(CHANNEL_GAME, "PCMacGameDelegate: the account's sign-in was refused (%d: %s)", code,
                               text.c_str());
}

bool PCMacGameDelegate::MayRunFrame()
{
    GameServices* services = AccountServices();
    // Without a logged-in profile this is true, even if a services screen is showing.
    return !services || !services->IsScreenShown();
}

bool PCMacGameDelegate::LogInProfileWith(const char* name, int /*controller*/)
{
    if (!LogInProfile(name))
        return false;
    // Sent only after the log-in succeeded, because the profile to notify is looked up as the
    // logged-in one.
    SendProfileEvent(GetLoggedInPCMacProfile(), "OnInit");
    return true;
}

PCMacGamerProfile* PCMacGameDelegate::GetLoggedInPCMacProfile() const
{
    // Every profile of this list is made by CreateProfileObject.
    return static_cast<PCMacGamerProfile*>(GetLoggedInProfile());
}

std::unique_ptr<GamerProfile> PCMacGameDelegate::CreateProfileObject()
{
    auto profile = std::make_unique<PCMacGamerProfile>();
    PCMacGamerProfile* made = profile.get();
    // The listener keeps a raw pointer, which stays valid when the unique_ptr is moved to the
    // caller because the object itself does not move. It also captures this delegate, so a profile
    // must not raise events after the delegate is gone; the destructor's log-out serves that.
    profile->SetEventListener([this, made](const char* event) { SendProfileEvent(made, event); });
    return profile;
}

void PCMacGameDelegate::SendProfileEvent(PCMacGamerProfile* profile, const char* event)
{
    LuaWrapper& host = ScriptHost();
    // Events are dropped, not queued, while the script host is not running.
    if (!profile || !host.IsRunning())
        return;
    host.Call(host.BeginClassMethodCall(profile, profile->GetClassName(), event), 0, 0);
}

void PCMacGameDelegate::RemoveProfileData(const char* name)
{
    // The name is a listed one, checked as one plain folder name.
    for (const char* section : {"progress", "results", "stats"}) {
        // For a profile "slot1" the first pass removes "slot1/progress" and "slot1/progress.alt".
        // Results are ignored, so a file that cannot be removed does not stop the others.
        const std::string file = std::string(name) + "/" + section;
        FileSystem::RemoveFile(file.c_str(), nullptr, ProfileList::kDirectory);
        FileSystem::RemoveFile((file + ".alt").c_str(), nullptr, ProfileList::kDirectory);
    }
}
