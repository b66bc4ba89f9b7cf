#pragma once
// The reflected classes the template cooker builds and reads: the core
// records, the scene's entity and template classes, the SFX definitions, the
// UI recipes and the game's template and entity classes. Every program that
// cooks templates (cook_templates, cook_meshes, cook_scenes, tests) calls it
// first; running it again changes nothing. Main thread.

void RegisterTemplateCookingClasses();
