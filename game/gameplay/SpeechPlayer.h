#pragma once
// SpeechPlayer: the squad's voice. It holds one primary line and one reply
// at a time (SpeechConfig.h resolves an event to a line): a line with no
// wait time is a primary line, one with a wait time is a reply; a new line
// of a kind is dropped while one of that kind is pending, unless forced. A
// request for an event outside 0-19 (a reply name that matches no entry)
// is dropped; a line without a voice takes its slot and time silently.
// Blocking drops everything and ignores requests until unblocked. One
// instance, created by the game data (GameData.h); the unit factory's reset
// clears it. Application thread.
//
// Playback, on the gameplay clock (it stops while the game is paused, and
// so do the lines):
//   - a pending primary line starts: its voice plays (volume 0.95, channel 2)
//     with its subtitle, and the line lasts its speech time + 0.3 s;
//   - otherwise a pending reply starts: its voice plays strictly after its
//     wait time, and the reply lasts wait time + speech time + 0.3 s;
//   - only once the current line has ended (strictly after its end time)
//     does the next start; an ended line with a reply name queues the
//     event of that name (whatever the order of the configuration's
//     entries; a name that is no event queues nothing).
// Only one line is started at a time; a forced line replaces the pending
// line of its kind while the started one keeps sounding.
//
// Voices go to a SpeechOutput: by default the sound engine's localised
// voice (Voices/<language>/<voice>.ogg) and the battle event log's line
//   speech voice=<voice> subtitle="<text>"
// with the voice's text from the string table (the voice name is its key).

#include "game/gameplay/SpeechConfig.h"

#include <cstdint>

class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    // Plays the voice; its sound id, 0 when nothing plays.
    virtual uint32_t PlayVoice(const char* voice, float volume, int channel) = 0;
    // The voice's subtitle for as long as the line lasts.
    virtual void ShowSubtitle(const char* voice, float seconds) = 0;
};

class SpeechPlayer {
public:
    static constexpr float kVolume = 0.95f;
    static constexpr int kChannel = 2;
    static constexpr float kTail = 0.3f;  // seconds a line lasts past its speech time

    SpeechPlayer() = default;

    // Where voices go; null restores the sound engine's output.
    void SetOutput(SpeechOutput* output);

    // Resolves the event's line through config and queues it (see above).
    // Nothing while blocked.
    void Queue(const SpeechConfig& config, int event, bool force);
    // Once per logic step (not while paused): the reply's voice when due,
    // the end of the current line and the start of the next. config
    // resolves the replies.
    void Update(const SpeechConfig& config);
    // True blocks and clears both slots; false only unblocks.
    void SetBlocked(bool blocked);
    // Clears both slots and the playback (the unit factory's reset).
    void Reset();

    // A level's scripted radio line (the missions' speech action), told in
    // the battle event log as the squad's lines are:
    //   radio voice=<voice> for=<seconds> subtitle="<text>"
    // with the voice's text from the string table, else the designer's text
    // given, else the voice name. Application thread.
    static void RecordRadioLine(const char* voice, float seconds, const char* designerText);

    bool IsBlocked() const { return blocked_; }
    bool IsSpeechPending() const { return speechPending_; }
    bool IsReplyPending() const { return replyPending_; }
    bool IsSpeechStarted() const { return speechStarted_; }
    bool IsReplyStarted() const { return replyStarted_; }
    bool IsReplyVoicePending() const { return replyVoicePending_; }
    int64_t GetEndTime() const { return endTime_; }
    int64_t GetReplyStartTime() const { return replyStartTime_; }
    const SpeechLine& GetPrimaryLine() const { return primary_; }
    const SpeechLine& GetReplyLine() const { return reply_; }

private:
    void Start(int64_t now);
    void Play(const SpeechLine& line);

    bool speechPending_ = false;
    bool replyPending_ = false;
    bool speechStarted_ = false;
    bool replyStarted_ = false;
    int64_t endTime_ = 0;
    int64_t replyStartTime_ = 0;
    SpeechLine primary_;
    SpeechLine reply_;
    bool replyVoicePending_ = false;
    bool blocked_ = false;
    SpeechOutput* output_ = nullptr;
};
