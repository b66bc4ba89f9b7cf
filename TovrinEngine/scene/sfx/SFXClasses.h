#pragma once
// The registration list of the tovrin_scene_sfx library: builds the descriptor of every
// reflected class the library declares and gives the creatable ones their
// ClassFactory entries. Called by whoever assembles a program that names
// these classes (engine start-up, the game, the tools, tests); running it
// again changes nothing. Main thread, before the threads start.

void RegisterSFXClasses();

// The same classes as the content tools need them: the element kinds as
// their schemas (SFXElementDefinitions.h), so no resources, instances or
// drawing come with them. RegisterSFXClasses runs it after the kinds took
// their names.
void RegisterSFXClassSchemas();
