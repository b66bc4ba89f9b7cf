#pragma once
// The game's action classes with their behaviour: each behaviour class
// (<Family>Actions.h) takes the class-factory entry of its schema's name,
// then the schema table (GameSequenceActionSchemas.h) enters the listed ones
// in SequenceActionFactory, after the engine's. Called by every program that
// plays the game's scenes (the game through game/GameClasses.h, the
// sequence_block fuzz target, tests); running it again changes nothing.
// Main thread, before the threads start.

void RegisterGameSequenceActions();
