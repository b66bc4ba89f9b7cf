#pragma once
// The sequence system as the engine and the Game reach it:
//   - the SequenceService (sequences/SequenceService.h) in gSubsystems: the
//     engine update runs the sequences once per logic step, a scene's
//     sequence block reaches them through it (the composition root hands it
//     to the scene service as the block's reader), the Game's close stops
//     them, scene switches and shut-down clear them;
//   - the SequenceHost through which sequences read the Game's game and
//     gameplay timers, pause its two gameplay timers and ask the game
//     delegate (GameDelegate::StartSequence) to start a sequence first.
// The composition root (Engine/composition/Modules.h) installs them before the engine
// starts and uninstalls them after it has stopped.
//
// Application thread only.

class SequenceService;

// The service of the one sequence system (gSequenceSystem).
SequenceService& GetEngineSequenceService();
void InstallSequenceServices();
// Puts the inert sequence service back and takes the host away.
void UninstallSequenceServices();
