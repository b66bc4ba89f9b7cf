#pragma once
// LuaProcTgtAnimPointer: the way a script keeps a procedural targeting
// animation (MeshEntity:StartProceduralTargetingAnimation) beyond the current
// call. The animation belongs to its mesh's animation controller; when the
// controller drops it (it is stopped and faded out, another animation takes
// the node, or the mesh dies) the pointer empties itself, so Get answers nil
// and IsNull true. Made by scripts (Instance), owned and collected with its
// script value. Application thread only.

#include "core/containers/SafePointer.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

class LuaProcTgtAnimPointer : public SafePointer<ProceduralTargetingAnimation> {
public:
    LuaProcTgtAnimPointer() = default;
    explicit LuaProcTgtAnimPointer(ProceduralTargetingAnimation* target) { Set(target); }
    ~LuaProcTgtAnimPointer() override = default;

    static LuaProcTgtAnimPointer* Instance();
    static LuaProcTgtAnimPointer* Instance(ProceduralTargetingAnimation* target);

    ProceduralTargetingAnimation* Get() const { return SafePointer<ProceduralTargetingAnimation>::Get(); }
    // Points at the animation (null empties the pointer); nothing when it
    // points there already.
    void Set(ProceduralTargetingAnimation* target) { SafePointer<ProceduralTargetingAnimation>::Set(target); }
    bool IsNull() const { return Get() == nullptr; }
    void SetNull() { Set(nullptr); }
};
