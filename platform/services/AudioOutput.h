#pragma once
// Whether this machine has anywhere to play sound: a sound server's socket
// (PulseAudio or PipeWire) or an ALSA playback device. On a machine without
// any, the game mixes its sound into nowhere instead of asking the audio
// libraries to open a device that is not there (which they report at length
// on stderr). Any thread.

bool HasAudioOutputDevice();
