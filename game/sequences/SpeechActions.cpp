/*
 * Carries out a sequence's hints, texts, speech, sounds and intros by passing the reflected
 * members to the main screen, the mission sound port, the speech player and the session. OnBegin
 * starts the effect, OnTick, where overridden, tells the sequence whether to go on, and OnEnd or
 * OnAbort stops what is still running. Two things are shared beyond a single action: the count of
 * playing speeches, and the narration's id, which a later intro action may stop. The main screen
 * is fetched anew and tested at each use, since there may be none.
 */
#include "game/sequences/SpeechActions.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/hud/MainScreen.h"
#include "game/sequences/MissionActionHost.h"

#include "Engine/scripting/LUAConfigHelper.h"
#include "core/localisation/StringManager.h"

namespace {

constexpr float kSpeechFade = 0.7f;
constexpr float kSoundFade = 0.3f;
constexpr float kIntroFade = 0.5f;
constexpr float kIntroSkipFade = 0.1f;
constexpr int kWaitForTap = 1;

// Raised in OnBegin and lowered in StopVoice, both only for a voiceId_ of 0 or more, so the two
// changes pair up.
int gPlayingSpeeches = 0;
// Kept outside the action because the ShowIntro that stops a narration is often another one than
// the ShowIntro that started it.
int gIntroVoice = -1;

bool ConfigSubtitles()
{
    return gConfigHelper.ShouldDisplaySubtitles();
}

SequenceActionPlaySpeech::SubtitleSource gSubtitles = ConfigSubtitles;

// The voice id as the actions keep it: -1 when none played.
int32_t VoiceId(uint32_t id)
{
    // The port's 0 becomes -1 so that the sign tests below work; an id of 7 stays 7.
    return id == 0 ? -1 : int32_t(id);
}

}  // namespace

// --- hint and screen text ------------------------------------------------------------------------------------------

void SequenceActionShowHint::OnBegin(Sequence*, bool)
{
    if (MainScreen* screen = MainScreen::GetCurrent()) {
        screen->SetHintText(langPath_.c_str(), debugText_.c_str(), false);
        screen->ShowHint(true, false, false);
    }
}

void SequenceActionShowHint::OnEnd(Sequence*, bool)
{
    if (GetTime() > 0.0f)
        if (MainScreen* screen = MainScreen::GetCurrent())
            screen->ShowHint(false, false, false);
}

void SequenceActionHideHint::OnBegin(Sequence*, bool)
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->ShowHint(false, false, false);
}

void SequenceActionShowScreenText::OnBegin(Sequence*, bool skipping)
{
    if (skipping)
        return;
    if (MainScreen* screen = MainScreen::GetCurrent()) {
        screen->SetScreenText(debugText_.c_str(), langPath_.c_str());
        screen->ShowScreenText(true);
    }
}

int SequenceActionShowScreenText::OnTick(Sequence*, float, float, bool skipping)
{
    if (skipping)
        return SEQUENCEACTION_FINISHED;
    const MainScreen* screen = MainScreen::GetCurrent();
    // Polling the screen lets the action finish before its Time once the text is closed; without a
    // screen it finishes at the first tick.
    return screen && screen->IsScreenTextShown() ? SEQUENCEACTION_LASTS_ITS_TIME : SEQUENCEACTION_FINISHED;
}

void SequenceActionShowScreenText::OnEnd(Sequence*, bool)
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->ShowScreenText(false);
}

void SequenceActionStaticTacticalHint::OnBegin(Sequence*, bool)
{
    if (gGameSession)
        gGameSession->SetStaticTacticalHint(enable_, hint_.c_str());
}

// --- speech --------------------------------------------------------------------------------------------------------

int SequenceActionPlaySpeech::GetPlayingSpeechCount()
{
    return gPlayingSpeeches;
}

void SequenceActionPlaySpeech::SetSubtitleSource(SubtitleSource source)
{
    // Null falls back to ConfigSubtitles, so OnBegin can call gSubtitles without a test.
    gSubtitles = source ? source : ConfigSubtitles;
}

void SequenceActionPlaySpeech::Preload(int, DynArray<NameString>& names)
{
    if (!langPath_.IsEmpty())
        names.Add(langPath_);
}

void SequenceActionPlaySpeech::OnBegin(Sequence*, bool skipping)
{
    // Cleared before the skip test, so a skipped begin leaves StopVoice nothing to stop and the
    // count unchanged.
    voiceId_ = -1;
    if (!skipping) {
        if (!langPath_.IsEmpty())
            voiceId_ = VoiceId(GetMissionSoundPort().PlayVoice(langPath_.c_str()));
        // Recorded even when no voice plays and no box is shown; only a skip leaves the line out.
        SpeechPlayer::RecordRadioLine(langPath_.c_str(), GetTime(), debugText_.c_str());
        const float time = GetTime();
        // Time 0 shows the box whatever the subtitle setting; Time 3 with transparent_ set follows
        // gSubtitles(), and with it clear shows the box; Time -1 shows none.
        const bool boxShown = time == 0.0f || (time > 0.0f && (!transparent_ || gSubtitles()));
        MainScreen* screen = MainScreen::GetCurrent();
        if (boxShown && screen) {
            // GetString is called only to fill in actor, and its result is dropped; without a
            // string manager or a key, actor stays null.
            const char* actor = nullptr;
            if (gStringManager && !langPath_.IsEmpty())
                gStringManager->GetString(langPath_.c_str(), gStringManager->GetTextLanguage(), &actor, true);
            screen->SetSpeech(debugText_.c_str(), langPath_.c_str(), actor, time == 0.0f ? kWaitForTap : 0);
            screen->ShowSpeechBox();
        }
    }
    if (voiceId_ >= 0)
        ++gPlayingSpeeches;
}

int SequenceActionPlaySpeech::OnTick(Sequence*, float, float, bool skipping)
{
    if (skipping)
        return SEQUENCEACTION_FINISHED;
    // Only Time 0 is tied to the box being open; for other values the sequence keeps the time.
    if (GetTime() != 0.0f)
        return SEQUENCEACTION_LASTS_ITS_TIME;
    const MainScreen* screen = MainScreen::GetCurrent();
    return screen && screen->IsSpeechBoxShown() ? SEQUENCEACTION_RUNNING : SEQUENCEACTION_FINISHED;
}

void SequenceActionPlaySpeech::OnEnd(Sequence*, bool skipping)
{
    // With Time 0 the action normally ends because the box is already closed, so hiding it is left
    // to timed speeches and to skips, which can cut a waiting box short.
    if (GetTime() > 0.0f || skipping)
        if (MainScreen* screen = MainScreen::GetCurrent())
            screen->HideSpeechBox();
    StopVoice();
}

void SequenceActionPlaySpeech::OnAbort(Sequence*)
{
    StopVoice();
}

// Resetting voiceId_ makes a second call return at once, so OnEnd and OnAbort can both call this
// and each voice is still uncounted just once.
void SequenceActionPlaySpeech::StopVoice()
{
    if (voiceId_ < 0)
        return;
    // The count drops as the fade starts, so the fading tail no longer counts as a playing speech.
    --gPlayingSpeeches;
    GetMissionSoundPort().StopSound(uint32_t(voiceId_), kSpeechFade);
    voiceId_ = -1;
}

void SequenceActionBlockSpeechSystem::OnBegin(Sequence*, bool)
{
    if (gSpeechPlayer)
        gSpeechPlayer->SetBlocked(true);
}

void SequenceActionUnblockSpeechSystem::OnBegin(Sequence*, bool)
{
    if (gSpeechPlayer)
        gSpeechPlayer->SetBlocked(false);
}

// --- sound ---------------------------------------------------------------------------------------------------------

void SequenceActionPlaySound::Preload(int, DynArray<NameString>&)
{
    // The entry goes straight to the sound port, not into the names list that speech and intro
    // keys use.
    if (!sound_.IsEmpty())
        GetMissionSoundPort().PreloadEntry(sound_.c_str());
}

void SequenceActionPlaySound::OnBegin(Sequence*, bool skipping)
{
    soundId_ = -1;
    if (!skipping && !sound_.IsEmpty())
        soundId_ = VoiceId(GetMissionSoundPort().PlayEntry(sound_.c_str(), int(channel_)));
}

void SequenceActionPlaySound::OnEnd(Sequence*, bool skipping)
{
    // With Time 0 and no skip the sound plays on after the action, which then forgets its id and
    // can no longer stop it.
    if ((GetTime() > 0.0f || skipping) && soundId_ >= 0)
        GetMissionSoundPort().StopSound(uint32_t(soundId_), kSoundFade);
    soundId_ = -1;
}

void SequenceActionPlaySound::OnAbort(Sequence*)
{
    if (soundId_ >= 0)
        GetMissionSoundPort().StopSound(uint32_t(soundId_), kSoundFade);
    soundId_ = -1;
}

// --- intro ---------------------------------------------------------------------------------------------------------

int SequenceActionShowIntro::GetIntroVoiceId()
{
    return gIntroVoice;
}

void SequenceActionShowIntro::Preload(int, DynArray<NameString>& names)
{
    // Without controlSound_ OnBegin plays no voice, so there is nothing to load.
    if (controlSound_ && !langPath_.IsEmpty())
        names.Add(langPath_);
}

namespace {

void StopIntroVoice(float fade)
{
    if (gIntroVoice < 0)
        return;
    GetMissionSoundPort().StopSound(uint32_t(gIntroVoice), fade);
    gIntroVoice = -1;
}

}  // namespace

void SequenceActionShowIntro::OnBegin(Sequence*, bool skipping)
{
    MainScreen* screen = MainScreen::GetCurrent();
    // Hiding and skipping share this path; the narration is touched only under controlSound_, and
    // a skip takes the shorter fade.
    if (!show_ || skipping) {
        if (controlSound_)
            StopIntroVoice(skipping ? kIntroSkipFade : kIntroFade);
        if (screen)
            screen->HideIntroTexts(skipping);
        return;
    }
    if (controlSound_) {
        // The old narration must stop before the new id is stored, or its id would be lost and it
        // could not be stopped. With an empty key the old one still stops and none follows.
        StopIntroVoice(kIntroFade);
        if (!langPath_.IsEmpty())
            gIntroVoice = VoiceId(GetMissionSoundPort().PlayVoice(langPath_.c_str()));
    }
    if (screen)
        screen->ShowIntro(langPath_.c_str(), showTime_, index_);
    // A showTime_ of 2 and a delayTime_ of 1.5 give 3.5 s, which the next line turns into ticks,
    // dropping any fraction of a tick. The sum is made in double to keep precision.
    const double seconds = double(showTime_) + double(delayTime_);
    endTime_ = MainScreen::EngineNow() + Time(int64_t(seconds * Time::TicksPerSecond()));
}

int SequenceActionShowIntro::OnTick(Sequence*, float, float, bool skipping)
{
    // The same test as in OnBegin, which returns early in these cases without setting endTime_, so
    // it must not be read here.
    if (!show_ || skipping)
        return SEQUENCEACTION_FINISHED;
    return MainScreen::EngineNow() > endTime_ ? SEQUENCEACTION_FINISHED : SEQUENCEACTION_RUNNING;
}
