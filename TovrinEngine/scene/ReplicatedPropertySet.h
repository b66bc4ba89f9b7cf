#pragma once
// ReplicatedPropertySet: the typed values a multiplayer entity replicates
// (its position, its rotation and what its script adds), addressed by the
// index their add operation answered. This is the value side: adding,
// setting (a value equal to the current one changes nothing; angles are
// normalised) and reading the applied values, the property flags and the
// changed flags of the current application; and, on a client, the received
// samples (at most four per property) from which Tick interpolates the
// applied values. Encoding into snapshots belongs to the replication layer,
// which creates the set (EntityReplicationObserver::CreateReplicationDescriptor)
// and hands it what it receives (Receive).
//
// Properties 0, 1 and 2 are always "PosXZ" (x and z of the position), "PosY"
// and "Rot" (the y angle). At most kMaxProperties; an add beyond answers -1.
// An index that names no property reads as the defaults (0, false, the zero
// vector, null, the animation {0, 255, 0}) and takes no value.
//
// Application thread only.

#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/reflection/OwnedText.h"
#include "scene/Entity.h"

#include <cstdint>

enum ReplicatedPropertyType : uint32_t {
    MPPROPTYPE_UNKNOWN = 0,
    MPPROPTYPE_INT = 1,
    MPPROPTYPE_FLOAT = 2,
    MPPROPTYPE_FLOAT_POSY = 3,
    MPPROPTYPE_FLOAT_ANIM_PROGRESS = 4,
    MPPROPTYPE_VEC_ANGLEY = 5,
    MPPROPTYPE_VEC_ANGLEXY = 6,
    MPPROPTYPE_VEC_SCALE = 7,
    MPPROPTYPE_VEC_POS = 8,
    MPPROPTYPE_VEC_POSXZ = 9,  // the built-in "PosXZ" only
    MPPROPTYPE_BOOL = 10,
    MPPROPTYPE_ANIM = 11,
    MPPROPTYPE_ENTITY = 12,
};

enum ReplicatedPropertyFlag : uint32_t {
    MPPROPFLAG_CALLBACK = 1,
    MPPROPFLAG_DISABLELERP = 2,
    MPPROPFLAG_OWNEDBYCLIENT = 4,
};

// One value of any property type.
struct ReplicatedValue {
    Vector vector = Vector(0, 0, 0, 0);
    float number = 0.0f;
    int32_t integer = 0;
    uint8_t boolean = 0;
    ReplicatedAnim anim;
    SafePointer<Entity> entity;
};

class ReplicatedPropertySet final : public EntityReplicationDescriptor {
public:
    static constexpr int kMaxProperties = 51;
    static constexpr uint32_t kPosXZ = 0;
    static constexpr uint32_t kPosY = 1;
    static constexpr uint32_t kRot = 2;

    // The three built-in properties, from the entity's local position and
    // rotation when given.
    explicit ReplicatedPropertySet(const Entity* entity = nullptr);

    // --- adding (the index, or -1 when the set is full) ------------------------------------
    // Type 2 takes the range and step (the bit width rounds the step); type 4
    // becomes the set's animation-progress property.
    int AddFloat(float value, uint32_t type, uint32_t flags, float minimum, float maximum, float step,
                 const char* name);
    // The maximum widens to the bit width: 0 to 255 keeps up to 511.
    int AddInt(int32_t value, uint32_t type, uint32_t flags, int32_t minimum, int32_t maximum, const char* name);
    int AddBool(bool value, uint32_t type, uint32_t flags, const char* name);
    int AddVector(const Vector& value, uint32_t type, uint32_t flags, const char* name);
    int AddEntity(uint32_t flags, const char* name);
    // Becomes the set's animation property.
    int AddAnim(uint32_t flags, const char* name);

    // --- setting (true when the value changed) ---------------------------------------------
    bool SetFloat(uint32_t index, float value, bool immediate) override;
    bool SetInt(uint32_t index, int32_t value, bool immediate);
    bool SetBool(uint32_t index, bool value, bool immediate);
    bool SetVector(uint32_t index, const Vector& value, bool immediate);
    bool SetEntity(uint32_t index, Entity* value);
    bool SetAnim(uint32_t index, const ReplicatedAnim& value) override;

    // --- reading the applied values --------------------------------------------------------
    float GetFloat(uint32_t index) const override;
    int32_t GetInt(uint32_t index) const;
    bool GetBool(uint32_t index) const;
    Vector GetVector(uint32_t index) const;
    Entity* GetEntity(uint32_t index) const;
    ReplicatedAnim GetAnim(uint32_t index) const override;
    uint32_t GetType(uint32_t index) const;
    const char* GetName(uint32_t index) const;
    int GetCount() const { return count_; }
    int GetAnimIndex() const { return animIndex_; }
    int GetAnimProgressIndex() const { return progressIndex_; }
    int32_t GetIntMaximum(uint32_t index) const;
    float GetFloatStep(uint32_t index) const;

    // --- flags ---------------------------------------------------------------------------------
    uint32_t GetFlags(uint32_t index) const;
    void RaiseFlags(uint32_t index, uint32_t flags);
    void ClearFlags(uint32_t index, uint32_t flags);
    // Whether the applied value changed in the current application.
    bool HasChanged(uint32_t index) const;
    // After each entity pass.
    void ClearChanged();

    // The replication layer hands a received value on: it becomes the applied one.
    void Apply(uint32_t index, const ReplicatedValue& value);

    // --- the replication layer ----------------------------------------------------------------
    // The value last set (what an authority sends) and whether it was set immediate.
    const ReplicatedValue& GetCurrent(uint32_t index) const;
    bool IsImmediate(uint32_t index) const;
    // Bit width, integer minimum, float minimum and maximum of types 1 and 2.
    uint32_t GetBits(uint32_t index) const;
    int32_t GetIntMinimum(uint32_t index) const;
    float GetFloatMinimum(uint32_t index) const;
    float GetFloatMaximum(uint32_t index) const;
    // A value received from the authority, stamped with the update time. A
    // creating update applies it at once; otherwise it joins the history (at
    // most four samples), the previous value held until applyTime.
    void Receive(uint32_t index, const ReplicatedValue& value, int64_t updateTime, int64_t applyTime, bool immediate,
                 bool creating);
    bool HasReceived(uint32_t index) const;
    bool IsMoving(uint32_t index) const;
    int GetHistoryCount(uint32_t index) const;
    // The interpolation pass at time (microseconds): every moving property's
    // applied value from its two samples around the time (or extrapolated at
    // most 200 ms past the newest, never earlier than lastCompleteUpdate);
    // a changed position or rotation moves the entity. Answers whether any
    // property still moves. A changed animation or progress property is
    // passed to the entity (OnReplicatedAnim, OnReplicatedAnimProgress);
    // callbackChanged tells whether a property flagged MPPROPFLAG_CALLBACK
    // changed. The changed flags stay set for the caller.
    bool Tick(Entity* entity, int64_t time, int64_t lastCompleteUpdate, bool* callbackChanged = nullptr);
    // The authority's side after sending: the current value of every
    // property in changedMask is stamped valueTime and pushed into the
    // history, after a copy of the newest sample stamped holdTime when that
    // sample is older than holdTime (the old value holds until then).
    void StampChanged(uint64_t changedMask, int64_t valueTime, int64_t holdTime);

    // Set while the game's properties-replicated callback runs for the entity.
    bool IsInCallback() const { return inCallback_; }
    void SetInCallback(bool inCallback) { inCallback_ = inCallback; }

    // The stamp of every change (the replication clock's lag time); values
    // stamped no later than the last immediate application apply at once.
    static void SetReplicationLagTime(int64_t microseconds);

private:
    struct Sample {
        ReplicatedValue value;
        int64_t time = 0;
        bool immediate = false;
    };
    static constexpr int kHistory = 4;

    struct Property {
        Sample history[kHistory];  // newest first
        int historyCount = 0;
        bool moving = false;
        bool received = false;
        uint32_t type = MPPROPTYPE_UNKNOWN;
        uint32_t flags = 0;
        OwnedText name;
        ReplicatedValue current;
        ReplicatedValue applied;
        int64_t stamp = 0;
        int64_t lastImmediate = INT64_MAX;
        bool immediate = false;
        bool hasValue = false;
        bool changed = false;
        int32_t intMinimum = 0;
        int32_t intMaximum = 255;
        float floatMinimum = 0.0f;
        float floatMaximum = 1.0f;
        float step = 0.01f;
        uint32_t bits = 8;
    };

    int Add(uint32_t type, uint32_t flags, const char* name);
    Property* At(uint32_t index);
    const Property* At(uint32_t index) const;
    // Steps 1 to 4 of setting: false when equal.
    bool Store(Property& property, const ReplicatedValue& value, bool immediate);
    void Push(Property& property, const Sample& sample);
    void UpdateMoving(Property& property, int64_t time) const;
    // The value at time from the history (Tick's step); false when none.
    bool Interpolate(const Property& property, int64_t time, int64_t lastCompleteUpdate, ReplicatedValue& out) const;

    Property properties_[kMaxProperties];
    int count_ = 0;
    int animIndex_ = -1;
    int progressIndex_ = -1;
    bool inCallback_ = false;
};
