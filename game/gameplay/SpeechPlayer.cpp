#include "game/gameplay/SpeechPlayer.h"

void SpeechPlayer::Queue(const SpeechConfig& config, int event, bool force)
{
    if (blocked_)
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

void SpeechPlayer::SetBlocked(bool blocked)
{
    blocked_ = blocked;
    if (blocked)
        Reset();
}

void SpeechPlayer::Reset()
{
    speechPending_ = replyPending_ = false;
    primary_ = SpeechLine();
    reply_ = SpeechLine();
}
