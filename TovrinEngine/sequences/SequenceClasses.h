#pragma once
// The registration list of the tovrin_sequences library: builds the descriptor of every
// reflected class the library declares and gives the creatable ones their
// ClassFactory entries. Called by whoever assembles a program that names
// these classes (engine start-up, the game, the tools, tests); running it
// again changes nothing. Main thread, before the threads start.

void RegisterSequenceClasses();
