#pragma once
// Game flow actions: pauses and the flow of a mission. So far the plain wait.
// Application thread only.

#include "game/sequences/GameFlowActionSchemas.h"

// Does nothing and lasts its Time.
class SequenceActionWait : public SequenceActionWaitSchema {};
