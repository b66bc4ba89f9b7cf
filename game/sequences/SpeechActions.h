#pragma once
// Hint, text, speech, sound and intro actions: a mission's words and sounds.
// Texts are localisation keys ("LangPath", "Hint"); a non-empty "DebugText"
// is shown in place of the key's text. A key is also the name of its voice
// file. Application thread only; without a main screen the HUD calls do
// nothing.
//
//   ShowHint            the hint box with the text; with a Time above 0 hidden again at
//                       the end, with Time 0 shown until HideHint or another hint
//   HideHint            the hint box hidden
//   ShowScreenText      the large centred text for its Time, or until the HUD closes it;
//                       hidden at the end (a skipped sequence shows none)
//   StaticTacticalHint  the tactical map's standing hint on / off ("Hint": its key, an
//                       empty one keeps the key set before)
//   PlaySpeech          the key's voice, with the speech box: with Time 0 the box waits for a
//                       tap and the action lasts until it is closed; with a Time above 0 the
//                       box shows for that long when subtitles are wanted or "Transparent" is
//                       off; a negative Time shows no box. The voice is faded out over 0.7 s
//                       when the action ends or is aborted
//   Block/UnblockSpeechSystem  the units' chatter stopped and blocked / allowed again
//   PlaySound           the 2-D sound entry "Sound" on "Channel"; with a Time above 0 (or
//                       when skipped) faded out over 0.3 s at the end, always when aborted
//   ShowIntro           "Show": intro text box "Index" (0-3) reveals the key's text over
//                       "ShowTime" s, and the action lasts "ShowTime" + "DelayTime" s of the
//                       engine clock (also while the game is paused); "ControlSound": the
//                       narration is started (and the previous one stopped). "Show" false
//                       (or a skip) hides the boxes and stops the narration
//
// Program-wide: the playing-speech count (voices begun and not yet stopped
// by their action; the game's sound mix lowers the other sounds while it is
// not 0) and the narration under the intros' control.

#include "game/sequences/SpeechActionSchemas.h"

class SequenceActionShowHint : public SequenceActionShowHintSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
};

class SequenceActionHideHint : public SequenceActionHideHintSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionShowScreenText : public SequenceActionShowScreenTextSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
};

class SequenceActionStaticTacticalHint : public SequenceActionStaticTacticalHintSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionPlaySpeech : public SequenceActionPlaySpeechSchema {
public:
    void Preload(int context, DynArray<NameString>& names) override;
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
    void OnAbort(Sequence* sequence) override;

    // Voices begun by speech actions and not yet stopped by them.
    static int GetPlayingSpeechCount();
    // Where the subtitle setting is read (the script settings by default; null restores it).
    using SubtitleSource = bool (*)();
    static void SetSubtitleSource(SubtitleSource source);

private:
    void StopVoice();
};

class SequenceActionBlockSpeechSystem : public SequenceActionBlockSpeechSystemSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionUnblockSpeechSystem : public SequenceActionUnblockSpeechSystemSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionPlaySound : public SequenceActionPlaySoundSchema {
public:
    void Preload(int context, DynArray<NameString>& names) override;
    void OnBegin(Sequence* sequence, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
    void OnAbort(Sequence* sequence) override;
};

class SequenceActionShowIntro : public SequenceActionShowIntroSchema {
public:
    void Preload(int context, DynArray<NameString>& names) override;
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;

    // The narration under the intros' control (-1: none).
    static int GetIntroVoiceId();
};
