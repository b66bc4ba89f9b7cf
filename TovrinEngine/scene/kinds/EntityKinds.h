#pragma once
// Registers the classes of this folder's entity kinds (descriptors, class
// factory creators, rows of the entity type table). Each class registers
// itself during static initialisation, but a program that links the scene
// library statically keeps only the objects it names: whoever installs the
// scene side calls this once, so that scenes and templates can create these
// kinds by class name.
void RegisterEntityKinds();
