#pragma once
// The schemas of the marker actions (MarkerActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/base/Time.h"
#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

class SequenceActionPlaceTacticalMarkerSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionPlaceTacticalMarkerSchema)

protected:
    NameString flagName_;
    NameString langPath_;
    NameString debugText_;
    bool sound_ = true;
};

class SequenceActionRemoveTacticalMarkerSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionRemoveTacticalMarkerSchema)

protected:
    NameString flagName_;
};

class SequenceActionAddObjectiveMarkerSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionAddObjectiveMarkerSchema)

protected:
    NameString entityName_;
};

class SequenceActionRemoveObjectiveMarkerSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionRemoveObjectiveMarkerSchema)

protected:
    NameString entityName_;
};

class SequenceActionShowObjectiveMarkersSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowObjectiveMarkersSchema)
};

class SequenceActionHideObjectiveMarkersSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionHideObjectiveMarkersSchema)
};
