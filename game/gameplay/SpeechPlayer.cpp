#include "game/gameplay/SpeechPlayer.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEventLog.h"

#include "core/localisation/StringManager.h"
#include "scene/services/SoundParams.h"
#include "sound/SoundEngine.h"

#include <string>

namespace {

// The voice's text in the current text language, as plain 7-bit text for
// the log (other characters become '?'); the key itself when the table has
// no text for it.
std::string PlainText(const char* text)
{
    std::string plain;
    for (; *text; ++text)
        plain += (*text >= 0x20 && *text < 0x7f && *text != '"') ? *text : '?';
    return plain;
}

std::string SubtitleText(const char* voice, const char* otherwise = nullptr)
{
    // A line without a voice id carries only the designer's text: nothing to look up.
    const char16_t* text = gStringManager && voice && *voice
                               ? gStringManager->GetString(voice, gStringManager->GetTextLanguage(), nullptr, false)
                               : nullptr;
    if (!text || !*text)
        return PlainText(otherwise && *otherwise ? otherwise : voice);
    std::string plain;
    for (; *text; ++text)
        plain += (*text >= 0x20 && *text < 0x7f && *text != '"') ? char(*text) : '?';
    return plain;
}

class EngineSpeechOutput : public SpeechOutput {
public:
    uint32_t PlayVoice(const char* voice, float volume, int channel) override
    {
        SoundParams params;
        params.Channel = channel;
        params.Volume = volume;
        return gSoundEngine.PlayLocalizedVoice(voice, &params);
    }
    void ShowSubtitle(const char* voice, float seconds) override
    {
        gBattleEventLog.Record("speech voice=%s for=%.1f subtitle=\"%s\"", voice, double(seconds),
                               SubtitleText(voice).c_str());
    }
};

EngineSpeechOutput gEngineSpeechOutput;

}  // namespace

void SpeechPlayer::SetOutput(SpeechOutput* output)
{
    output_ = output;
}

void SpeechPlayer::Queue(const SpeechConfig& config, int event, bool force)
{
    // A reply whose name matches no entry comes as event -1: nothing.
    if (blocked_ || event < 0 || event >= SPEECH_EVENT_COUNT)
        return;
    SpeechLine line = config.GetSpeech(event);
    if ((!speechPending_ || force) && line.waitTime == 0.0f) {
        primary_ = line;
        speechPending_ = true;
    } else if ((!replyPending_ || force) && line.waitTime > 0.0f) {
        reply_ = line;
        replyPending_ = true;
    }
}

void SpeechPlayer::Update(const SpeechConfig& config)
{
    if (blocked_)
        return;
    const int64_t now = BattleClock::GameplayNow();
    if (now > replyStartTime_ && replyPending_ && replyStarted_ && replyVoicePending_) {
        Play(reply_);
        replyVoicePending_ = false;
    }
    if (now <= endTime_)
        return;
    if (speechStarted_) {
        speechStarted_ = speechPending_ = false;
        if (!primary_.replyName.IsEmpty())
            Queue(config, SpeechConfig::FindEvent(primary_.replyName.c_str()), false);
    }
    if (replyStarted_) {
        replyStarted_ = replyPending_ = false;
        if (!reply_.replyName.IsEmpty())
            Queue(config, SpeechConfig::FindEvent(reply_.replyName.c_str()), false);
    }
    Start(now);
}

void SpeechPlayer::Start(int64_t now)
{
    if (blocked_)
        return;
    if (speechPending_ && !speechStarted_) {
        Play(primary_);
        endTime_ = now + BattleClock::Ticks(double(primary_.speechTime + kTail));
        speechStarted_ = true;
        return;
    }
    if (replyPending_ && !replyStarted_) {
        replyStartTime_ = now + BattleClock::Ticks(double(reply_.waitTime));
        endTime_ = now + BattleClock::Ticks(double(reply_.speechTime + reply_.waitTime + kTail));
        replyVoicePending_ = true;
        replyStarted_ = true;
    }
}

void SpeechPlayer::Play(const SpeechLine& line)
{
    if (line.voice.IsEmpty())
        return;
    SpeechOutput& output = output_ ? *output_ : gEngineSpeechOutput;
    output.PlayVoice(line.voice.c_str(), kVolume, kChannel);
    output.ShowSubtitle(line.voice.c_str(), line.speechTime + kTail);
}

void SpeechPlayer::SetBlocked(bool blocked)
{
    blocked_ = blocked;
    if (blocked)
        Reset();
}

void SpeechPlayer::Reset()
{
    speechPending_ = replyPending_ = speechStarted_ = replyStarted_ = replyVoicePending_ = false;
    endTime_ = replyStartTime_ = 0;
    primary_ = SpeechLine();
    reply_ = SpeechLine();
}

void SpeechPlayer::RecordRadioLine(const char* voice, float seconds, const char* designerText)
{
    gBattleEventLog.Record("radio voice=%s for=%.1f subtitle=\"%s\"", voice && *voice ? voice : "-", double(seconds),
                           SubtitleText(voice ? voice : "", designerText).c_str());
}
