#pragma once
// The registration list of the tovrin_scene library: builds the descriptor of every
// reflected class the library declares and gives the creatable ones their
// ClassFactory entries. Called by whoever assembles a program that names
// these classes (engine start-up, the game, the tools, tests); running it
// again changes nothing. Main thread, before the threads start.

void RegisterSceneClasses();

// The same classes as the content tools need them: each class that has a
// schema apart from its behaviour (lights, ...) as its schema, so no
// drawing or renderer comes with them (SceneClassSchemas.cpp).
// RegisterSceneClasses runs it after the behaviour classes took their names.
void RegisterSceneClassSchemas();
