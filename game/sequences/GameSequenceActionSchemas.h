#pragma once
// The game's action classes as schemas (<Family>ActionSchemas.h), one line
// each, in their fixed order: every one enters the class factory (after the
// engine's), the listed ones also SequenceActionFactory
// (SequenceActionRegistration.h). The content tools call it to cook scenes;
// the game calls it through RegisterGameSequenceActions (GameSequenceActions.h),
// after its behaviour classes took the names. Running it again changes
// nothing. Main thread, before the threads start.

void RegisterGameSequenceActionSchemas();
