#pragma once
// Where activations of scene parameter sets go: the scene environment of the
// renderer (its scene lightmaps), which keeps the current set and blends
// from it to a new one over the blend time.
//
//   QueueUpdate(set or null, blend seconds, flags)
//       flags bits 2 and 3 pick the clock the blend runs on (4 gameplay,
//       8 engine, otherwise game); bits 1 and 2 are the override modes;
//       no set with flags 10 means no set is in force.
//   SetSceneParameters(set)
//       the set becomes current at once, without blending.
//
// The environment installs itself with SetSceneParameterReceiver when it is
// created. Until one is installed, the default receiver only remembers the
// last call (and counts them), which is all a renderer without a scene
// environment can do with a parameter set.
//
// A parameter object stays valid until its template releases it (a rebuild
// or the template's end): a receiver that keeps a set beyond the next
// activation copies its values.
//
// Application thread.

#include <cstdint>

class SceneParametersRenderObject;

enum ActivateSceneParamSetFlag : uint32_t {
    ACTIVATESCENEPARAMSETFLAG_BYGAMETIME = 0,
    ACTIVATESCENEPARAMSETFLAG_OVERRIDEMODE = 1,
    ACTIVATESCENEPARAMSETFLAG_KILLOVERRIDEMODEIFANY = 2,
    ACTIVATESCENEPARAMSETFLAG_BYGAMEPLAYTIME = 4,
    ACTIVATESCENEPARAMSETFLAG_BYSYSTEMTIME = 8,
};

class SceneParameterReceiver {
public:
    virtual ~SceneParameterReceiver() = default;
    virtual void QueueUpdate(SceneParametersRenderObject* parameters, float blendSeconds, uint32_t flags) = 0;
    virtual void SetSceneParameters(SceneParametersRenderObject* parameters) = 0;
};

// What the default receiver remembers.
struct SceneParameterActivation {
    SceneParametersRenderObject* parameters = nullptr;
    float blendSeconds = 0.0f;
    uint32_t flags = 0;
    bool immediate = false;  // SetSceneParameters
    uint32_t count = 0;      // calls so far
};

// Null puts the default receiver back.
void SetSceneParameterReceiver(SceneParameterReceiver* receiver);
SceneParameterReceiver& GetSceneParameterReceiver();
// The default receiver's record.
const SceneParameterActivation& GetLastSceneParameterActivation();
void ResetLastSceneParameterActivation();
