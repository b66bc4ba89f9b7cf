#pragma once
// The sox part of a sound recipe: the synth command and the effects after
// the output file. A recipe is readable data, so it may only ask for what a
// sound needs: known effects whose arguments are numbers, notes, waveform
// names and channel maps, never a file name (no effect that reads or writes
// a file, such as noiseprof, is known), and a sound no longer than
// kMaxRecipeSeconds. The check also works out how long the sound can be at
// most, for the size limit the sox run gets.

#include <string>
#include <vector>

// The longest sound a recipe may make.
constexpr double kMaxRecipeSeconds = 30.0;

// The effects a recipe may use, for messages.
const char* SoxRecipeEffectNames();

// Checks the effects (starting with "synth" and its length); on success
// seconds is the longest the result can last. False with error naming the
// effect and the argument that was refused.
bool CheckSoxRecipe(const std::vector<std::string>& effects, double& seconds, std::string& error);
