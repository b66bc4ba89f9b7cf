#pragma once
// Script functions of the engine core module for gSequenceActionFactory,
// whose operations are the catalogue's (one object in static storage):
// each takes the object the script calls them on and hands the rest on.
//
// Application thread only.

class SequenceActionFactory;

int SequenceFactoryRegisterClass(SequenceActionFactory* factory, const char* className, const char* baseClassName,
                                 bool instant, const char* sourceName);
void SequenceFactoryAddParam(SequenceActionFactory* factory, int classId, const char* name, const char* typeName);
void SequenceFactoryAddLookupName(SequenceActionFactory* factory, int classId, const char* name);
void SequenceFactoryBeginSync(SequenceActionFactory* factory);
void SequenceFactoryEndSync(SequenceActionFactory* factory);
bool SequenceFactoryIsOutdated(SequenceActionFactory* factory);
void SequenceFactorySetOutdated(SequenceActionFactory* factory, bool outdated);
