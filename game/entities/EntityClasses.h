#pragma once
// The registration list of the tessary_entities library: builds the descriptor of every
// reflected class the library declares and gives the creatable ones their
// ClassFactory entries. Called by whoever assembles a program that names
// these classes (engine start-up, the game, tests); running it
// again changes nothing. Main thread, before the threads start.

void RegisterEntityClasses();

// The same classes as the content tools need them: each class that has a
// schema apart from its behaviour (the path renderer's template and
// entity) as its schema, so none of its resources or drawing comes with
// them (EntityClassSchemas.cpp). RegisterEntityClasses runs it after the
// behaviour classes took their names.
void RegisterEntityClassSchemas();
