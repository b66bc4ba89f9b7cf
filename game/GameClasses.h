#pragma once
// Every reflected class of the game program: the engine's lists, then the
// game's modules (rule configuration, gameplay, entities, mission, profile,
// regiment) and the game's sequence actions. The game's main calls it before
// anything reads a file. Main thread, before the threads start.

void RegisterGameClasses();
