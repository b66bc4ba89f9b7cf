#pragma once
// The schemas of the interface, path and panel actions (PanelActions.h):
// each class's reflected members, their defaults and its descriptor, under
// the registered name of its action. The content tools cook with these; the
// game derives the actions' behaviour from them. Application thread only.

#include "core/math/Vector.h"
#include "core/text/NameString.h"
#include "sequences/SequenceAction.h"

// "HQ", "GameInfo", "Ability", "Menu", "UpperBar": the HUD parts a show or hide touches.
class SequenceActionInterfaceParts : public SequenceAction {
protected:
    bool hq_ = false;
    bool gameInfo_ = false;
    bool ability_ = false;
    bool menu_ = false;
    bool upperBar_ = false;
};

class SequenceActionShowInterfaceSchema : public SequenceActionInterfaceParts {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowInterfaceSchema)
};

class SequenceActionHideInterfaceSchema : public SequenceActionInterfaceParts {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionHideInterfaceSchema)
};

class SequenceActionShowPathSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowPathSchema)
};

class SequenceActionHidePathSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionHidePathSchema)
};

class SequenceActionOpenHQPanelSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionOpenHQPanelSchema)
};

class SequenceActionOpenHQPanelWithBlockedCloseButtonSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionOpenHQPanelWithBlockedCloseButtonSchema)
};

class SequenceActionCloseHQPanelSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionCloseHQPanelSchema)
};

class SequenceActionActivateHQPanelExitSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionActivateHQPanelExitSchema)

protected:
    bool blink_ = false;
};

class SequenceActionOpenInfoPanelSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionOpenInfoPanelSchema)

protected:
    bool useBlur_ = true;
    bool paused_ = false;
    NameString unitName_;
    NameString towerName_;
    NameString abilityName_;
    NameString elseName_;
    NameString langPath_;
    NameString debugText_;
    NameString icon_;
    Vector iconMapping_ = Vector(0.0f, 0.0f, 1.0f, 1.0f);
    bool mission_ = false;
};

class SequenceActionOpenWavePanelSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionOpenWavePanelSchema)

protected:
    bool useBlur_ = true;
};

class SequenceActionShowCheckpointDescriptionsSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowCheckpointDescriptionsSchema)

protected:
    bool show_ = true;
};

class SequenceActionShowTowerDropVisualsSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowTowerDropVisualsSchema)

protected:
    bool show_ = true;
};

class SequenceActionShowEtaSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionShowEtaSchema)

protected:
    bool show_ = true;
    NameString nodeNames_;
};
