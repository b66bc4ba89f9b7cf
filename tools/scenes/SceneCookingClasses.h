#pragma once
// The reflected classes the scene cooker builds: the template cooker's
// (TemplateClasses.h), the sequence classes with the engine's actions and the
// game's sequence actions as schemas (no behaviour). cook_scenes and its
// tests call it first; running it again changes nothing. Main thread.

void RegisterSceneCookingClasses();
