/*
 * Passes the options menu's reads and writes to one EngineConfig that may be null, in which case
 * the setters do nothing and the getters fall back to defaults. A setter stores the value first
 * and then pushes it to the sound engine or string manager if there is one. Nothing reaches the
 * disk until Save is called.
 */
#include "game/menus/EngineMenuSettings.h"

#include "core/base/GameConsole.h"
#include "core/config/EngineConfig.h"
#include "core/config/UserSettings.h"
#include "core/localisation/StringManager.h"
#include "sound/SoundEngine.h"
#include "ui/UITextBase.h"

#include <algorithm>

namespace {

// A volume never set (negative) plays at full volume.
float Shown(float volume)
{
    // So -1 gives 1.0, 1.7 gives 1.0, and a stored 0 stays silent.
    return volume < 0.0f ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace

EngineMenuSettings::EngineMenuSettings(EngineConfig* settings, std::string folder)
    : settings_(settings), folder_(std::move(folder))
{
}

float EngineMenuSettings::GetMusicVolume() const
{
    return settings_ ? Shown(settings_->GetMusicVolume()) : 1.0f;
}

float EngineMenuSettings::GetSoundVolume() const
{
    return settings_ ? Shown(settings_->GetSFXVolume()) : 1.0f;
}

bool EngineMenuSettings::GetSubtitles() const
{
    // Any mode but 2 counts as on, also with no settings.
    return !settings_ || settings_->GetSubtitleMode() != 2;
}

uint32_t EngineMenuSettings::GetTextLanguage() const
{
    // The live manager's language wins over the stored one.
    if (gStringManager)
        return gStringManager->GetTextLanguage();
    return settings_ ? settings_->GetTextLanguage() : 1;
}

void EngineMenuSettings::ApplyVolumes()
{
    if (gSoundEngine.IsRunning())
        gSoundEngine.ApplyVolumeSettings();
}

void EngineMenuSettings::SetMusicVolume(float volume)
{
    if (!settings_)
        return;
    settings_->SetMusicVolume(std::clamp(volume, 0.0f, 1.0f));
    ApplyVolumes();
}

void EngineMenuSettings::SetSoundVolume(float volume)
{
    if (!settings_)
        return;
    settings_->SetSFXVolume(std::clamp(volume, 0.0f, 1.0f));
    // Voices follow the sound slider.
    settings_->SetVoiceVolume(std::clamp(volume, 0.0f, 1.0f));
    ApplyVolumes();
}

void EngineMenuSettings::SetSubtitles(bool on)
{
    if (settings_)
        settings_->SetSubtitleMode(on ? 1 : 2);
}

void EngineMenuSettings::SetTextLanguage(uint32_t language)
{
    // Valid languages are 0 to 10.
    if (!settings_ || language >= kLanguageCount)
        return;
    settings_->SetTextLanguage(language);
    if (gStringManager)
        gStringManager->SetUserTextLanguage(language);
    // Comes last, so the texts refresh against the new language.
    UITextBase::RefreshAllTexts();
}

bool EngineMenuSettings::Save()
{
    if (!settings_)
        return false;
    if (SaveUserSettings(*settings_, folder_.c_str()))
        return true;
    gConsole.PrintErrorf(CHANNEL_GAME, "Options: the user settings could not be written");
    return false;
}
