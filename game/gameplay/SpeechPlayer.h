#pragma once
// SpeechPlayer: the squad's voice. It holds one primary line and one reply
// at a time (SpeechConfig.h resolves an event to a line): a line with no
// wait time is a primary line, one with a wait time is a reply; a new line
// of a kind is dropped while one of that kind is pending, unless forced.
// Blocking drops everything and ignores requests until unblocked. One
// instance, created by the game data (GameData.h); the unit factory's reset
// clears it. Application thread.
//
// Playing the lines on the game's clock belongs to the sound side and is
// not part of this class yet: lines are queued and cleared here.

#include "game/gameplay/SpeechConfig.h"

class SpeechPlayer {
public:
    SpeechPlayer() = default;

    // Resolves the event's line through config and queues it (see above).
    // Nothing while blocked.
    void Queue(const SpeechConfig& config, int event, bool force);
    // True blocks and clears both slots; false only unblocks.
    void SetBlocked(bool blocked);
    // Clears the current and the queued line (the unit factory's reset).
    void Reset();

    bool IsBlocked() const { return blocked_; }
    bool IsSpeechPending() const { return speechPending_; }
    bool IsReplyPending() const { return replyPending_; }
    const SpeechLine& GetPrimaryLine() const { return primary_; }
    const SpeechLine& GetReplyLine() const { return reply_; }

private:
    bool speechPending_ = false;
    bool replyPending_ = false;
    SpeechLine primary_;
    SpeechLine reply_;
    bool blocked_ = false;
};
