#pragma once
// What meshes need from the engine object and the Game, installed when the
// scene services are (InstallSceneServices, before the resource manager
// starts): the animation resource kind, the mesh classes registered for
// creation by name, the Game's four clocks and the engine clock as the
// animation tracks' clocks, and the engine frame counter that stamps the
// controllers' evaluations. Application thread, at start-up.

void InstallMeshServices();
