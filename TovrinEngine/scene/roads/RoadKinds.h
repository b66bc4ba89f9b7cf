#pragma once
// Registers the classes of the road kinds (flags, graphs, road movers, their
// templates and legs: descriptors, class factory creators, rows of the entity
// type table). Each class registers itself during static initialisation, but
// a program that links the scene library statically keeps only the objects
// it names: whoever installs the scene side calls this once, so that scenes
// and templates can create roads by class name.
void RegisterRoadKinds();
