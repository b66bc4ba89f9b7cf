#pragma once
// LuaEntityPointer: the way a script keeps an entity beyond the current call.
// It is a safe pointer (SafePointer) made by the script (Instance, owned and
// collected with its script value): when the entity is destroyed the pointer
// empties itself, so Get answers nil and IsNull true, never a dead entity.
// Application thread only.

#include "core/containers/SafePointer.h"
#include "scene/Entity.h"

class LuaEntityPointer : public SafePointer<Entity> {
public:
    LuaEntityPointer() = default;
    explicit LuaEntityPointer(Entity* target) { SafePointer<Entity>::Set(target); }
    ~LuaEntityPointer() override = default;

    // Script constructors: an empty pointer, or one to the entity.
    static LuaEntityPointer* Instance();
    static LuaEntityPointer* Instance(Entity* target);

    // The entity, or null once it is gone.
    Entity* Get() const { return SafePointer<Entity>::Get(); }
    // Points at the entity (null empties the pointer); nothing when it
    // points there already.
    void Set(Entity* target) { SafePointer<Entity>::Set(target); }
    bool IsNull() const { return Get() == nullptr; }
    void SetNull() { SafePointer<Entity>::Set(nullptr); }
};
