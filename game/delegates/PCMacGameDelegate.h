#pragma once
// PCMacGameDelegate: the scripted delegate of the desktop build and its
// list of named profiles, whose profiles are PCMacGamerProfiles (the profile
// file and its rules are ProfileList's). One instance for the whole process
// (Instance); scripts reach it as gGameDelegate.
//
//   OnInit      the profile list is loaded, then the scripted delegate's OnInit
//   OnClose     the scripted delegate's OnClose, then the list is saved and closed
//
// A profile that logs in tells its script class (the profile's own class
// name, "PCMacGamerProfile") "OnInit", and "OnDataRetrieved" once its
// sections are read.
//
// The platform account belongs to the logged-in profile: while one is
// logged in, the account questions are answered by the platform's game
// services (SetGameServices): the service is there, the local player's
// sign-in and id, the profile's name as the account's name, no age
// restriction; a frame may run while no game-services screen covers the
// game. Without a logged-in profile (or game services) every question
// answers no or empty - a frame may still run - and a sign-in request does
// nothing. Application thread only.

#include "game/delegates/VKTGameDelegate.h"
#include "game/profile/ProfileList.h"

class GameServices;
class PCMacGamerProfile;

class PCMacGameDelegate : public VKTGameDelegate, public ProfileList {
public:
    static constexpr const char* kScriptClassName = "PCMacGameDelegate";
    // The platform whose builds carry the save-game pictures.
    static constexpr int kSaveInfoPlatform = 5;

    // The process's instance (on gLuaWrapper), made on first use.
    static PCMacGameDelegate& Instance();

    explicit PCMacGameDelegate(LuaWrapper& wrapper);
    // The logged-in profile goes while the delegate is whole.
    ~PCMacGameDelegate() override;
    const char* GetClassName() const { return kScriptClassName; }

    // --- GameDelegate ----------------------------------------------------------------------
    void OnInit() override;
    void OnClose() override;
    // For platform 5 the save-game pictures first, then the engine's files.
    void CollectExtraFiles(int platform, DynArray<NameString>& fileNames) override;

    // --- platform account ----------------------------------------------------------------------
    // The platform's game services the account questions are answered from
    // (null: none). They outlive the delegate or are set back to null first.
    void SetGameServices(GameServices* services) { services_ = services; }
    bool IsAccountServiceEnabled() override;
    bool IsAccountSignedIn() override;
    bool IsAccountAgeRestricted() override { return false; }
    NameString GetAccountId() override;
    NameString GetAccountName() override;
    // Signs the local player in; a refusal is logged.
    void RequestAccountSignIn() override;
    bool MayRunFrame() override;

    // --- profiles ----------------------------------------------------------------------------
    // ProfileList::LogInProfile; then "OnInit" to the profile's script class.
    // controller: the pad the player logs in with (one player here: unused).
    bool LogInProfileWith(const char* name, int controller);
    PCMacGamerProfile* GetLoggedInPCMacProfile() const;
    // No profile is logged in.
    bool IsProfileMissing() const { return GetLoggedInProfile() == nullptr; }

protected:
    void* ScriptGlobalObject() override { return this; }
    const char* ScriptGlobalClass() const override { return kScriptClassName; }
    std::unique_ptr<GamerProfile> CreateProfileObject() override;
    void RemoveProfileData(const char* name) override;

private:
    void SendProfileEvent(PCMacGamerProfile* profile, const char* event);
    // The game services while a profile is logged in, else null.
    GameServices* AccountServices() const;

    GameServices* services_ = nullptr;
};
