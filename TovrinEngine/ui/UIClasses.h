#pragma once
// The registration list of the tovrin_ui library: builds the descriptor of every
// reflected class the library declares and gives the creatable ones their
// ClassFactory entries. Called by whoever assembles a program that names
// these classes (engine start-up, the game, tests); running it
// again changes nothing. Main thread, before the threads start.

void RegisterUIClasses();

// The same classes as the content tools need them: each class that has a
// schema apart from its behaviour (the in-game UI entity) as its schema, so
// no element, drawing or renderer comes with them (UIClassSchemas.cpp).
// RegisterUIClasses runs it after the behaviour classes took their names.
void RegisterUIClassSchemas();
