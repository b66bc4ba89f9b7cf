#pragma once
// Envelopes: keyed curves of a value over time. Visual effects animate
// positions, sizes and colours with them, and the colour and vector envelope
// entities carry one each.
//
// An envelope holds key times (units of 1/1024 s, ascending), one value per
// key, an interpolation kind, named loops, and a constant value used when the
// curve is disabled or empty and combined with the keyed value otherwise
// (replace, multiply or add, fixed by the owner). The envelope is shared data;
// each user (an effect instance, an entity) keeps its own EnvelopeCursor and
// moves it with AdvanceCursor, then samples the value at it.
//
// Loops repeat [Start, End) until they are exited. Only the first loop not
// exited is active; while it is, the curve never reports finished. Exiting
// it hands over to the next one; after the last one is exited, playback runs
// on to the last key and then reports finished.
//
// "CubicBezier" keys come in runs of anchor, control, control, then the next
// anchor (3n + 1 keys for n segments); the control keys' times shape the
// curve's timing too.
//
// An envelope whose keys and key times differ in number, whose Bezier key
// count is not 3n + 1, or with a loop that does not end after it starts is
// refused when loaded (ValidateLoaded): its keyed data is dropped and it
// yields its constant value. Evaluation also guards against such data built
// in code, without logging.
//
// Envelopes are reflected records embedded in their owners (effect
// definitions, envelope templates) and stored with them; they are never
// created by name. Reflected properties, in order:
//   EnvelopeLoop       "Start" (unsigned), "End" (unsigned), "Name" (name string)
//   Envelope           "Interpolation type" (unsigned: "None", "Linear", "CubicBezier"),
//                      "Envelope enabled" (bool), "KeyTimes" (array of unsigned),
//                      "KeyFlags" (array of unsigned char), "Loops" (array of EnvelopeLoop)
//   TEnvelopeVector    "Constant value" (vector), "Keys" (array of vector)
//   TEnvelopeHDRColor  "Constant value" (colour), "Keys" (array of colour)
// The combine mode is not stored: the owner fixes it at construction.
//
// Envelopes and cursors are used by one thread at a time (their owner's).

#include "core/containers/DynArray.h"
#include "core/math/HDRColor.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"

#include <cstdint>

enum EnvelopeInterpolation : uint32_t {
    ENVELOPEINTERPOLATION_NONE = 0,
    ENVELOPEINTERPOLATION_LINEAR = 1,
    ENVELOPEINTERPOLATION_CUBICBEZIER = 2,
};

// How the keyed value meets the constant value.
enum EnvelopeCombineMode : uint8_t {
    ENVELOPECOMBINE_REPLACE = 0,
    ENVELOPECOMBINE_MULTIPLY = 1,
    ENVELOPECOMBINE_ADD = 2,
};

// Key times count 1024 units per second.
inline constexpr float ENVELOPE_TIME_UNITS_PER_SECOND = 1024.0f;

// A named loop range in key time units. A plain reflected record (no
// virtual operations): stored inside the envelope's "Loops".
struct EnvelopeLoop {
    uint32_t Start = 0;
    uint32_t End = 0;
    NameString Name;

    TOVRIN_REFLECTED_RECORD(EnvelopeLoop)

    bool operator==(const EnvelopeLoop& o) const { return Start == o.Start && End == o.End && Name == o.Name; }
};

// The playback state of one user of an envelope. Zeroed at creation.
struct EnvelopeCursor {
    static constexpr uint32_t NO_ACTIVE_LOOP = 32;

    float time = 0.0f;         // seconds
    uint32_t exitedLoops = 0;  // bit i: loop i was exited
    uint32_t firstActiveLoop = 0;
    uint32_t keyIndex = 0;  // the key that starts the segment holding the time
};

class Envelope : public RTTIPropertiesBase {
public:
    // Empty, "Linear", enabled.
    explicit Envelope(uint8_t combineMode = ENVELOPECOMBINE_REPLACE) : combineMode_(combineMode) {}
    Envelope(const Envelope& other) = default;
    Envelope& operator=(const Envelope& other) = default;
    ~Envelope() override = default;

    TOVRIN_REFLECTED_CLASS(Envelope)
    // Refuses an inconsistent envelope (ValidateLoaded).
    void OnAfterDeserialize(uint32_t flags) override;

    // --- typed part (TEnvelope) -------------------------------------------------
    // out / value point to the envelope's value type.
    virtual void GetConstantValue(void* out) const = 0;
    virtual void SetConstantValue(const void* value) = 0;
    // A new copy of the typed envelope.
    virtual Envelope* Clone() const = 0;
    // Copies the base part (interpolation, combine mode, enabled, key times,
    // key flags, loops); typed envelopes also copy the constant and the keys
    // when other is of their own type.
    virtual void CopyFrom(const Envelope& other);

    // --- configuration ----------------------------------------------------------
    uint32_t GetInterpolation() const { return interpolation_; }
    void SetInterpolation(uint32_t interpolation) { interpolation_ = interpolation; }
    uint8_t GetCombineMode() const { return combineMode_; }
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    int GetKeyCount() const { return keyTimes_.Count(); }
    const DynArray<uint32_t>& GetKeyTimes() const { return keyTimes_; }
    DynArray<uint32_t>& GetKeyTimes() { return keyTimes_; }
    const DynArray<uint8_t>& GetKeyFlags() const { return keyFlags_; }
    DynArray<uint8_t>& GetKeyFlags() { return keyFlags_; }
    const DynArray<EnvelopeLoop>& GetLoops() const { return loops_; }
    DynArray<EnvelopeLoop>& GetLoops() { return loops_; }
    void AddLoop(uint32_t start, uint32_t end, const NameString& name);

    // Checks a freshly loaded envelope. An inconsistent one (see the top of
    // this file) is logged once and loses its keys, key times, key flags and
    // loops, so that it yields its constant value; answers false then.
    bool ValidateLoaded();
    // The same checks without changing anything or logging.
    bool IsConsistent() const;

    // --- playback (owner's thread) ----------------------------------------------
    // Index of the first loop named name (case-sensitive), -1 when none.
    int FindLoop(const NameString& name) const;
    // Time 0, key 0, first active loop 0 advanced past exited loops; the exit
    // marks are kept.
    void ResetCursor(EnvelopeCursor& cursor) const;
    // Marks the named loop as exited (an unknown name changes nothing); a null
    // name exits every loop.
    void ExitLoop(EnvelopeCursor& cursor, const char* name) const;
    // Clears the named loop's exit mark (a null name: every mark) and rewinds
    // the cursor to time 0.
    void RestoreLoop(EnvelopeCursor& cursor, const char* name) const;
    // Moves the cursor on by dt seconds, wrapping it in the active loop.
    // True once the curve has ended: no keys, or the time is past the last key
    // with no loop active.
    bool AdvanceCursor(EnvelopeCursor& cursor, float dt) const;

    // The parameter s of a cubic segment whose time curve has the control
    // times p0..p3, at time x (Newton iteration, at most four steps, not
    // clamped).
    static float SolveCubicBezierParameter(float p0, float p1, float p2, float p3, float x);
    static float SolveCubicBezierParameter(const float times[4], float x)
    {
        return SolveCubicBezierParameter(times[0], times[1], times[2], times[3], x);
    }

protected:
    // Which key value(s) the cursor selects; see TEnvelope::Evaluate.
    enum SampleKind { SAMPLE_CONSTANT, SAMPLE_FIRST, SAMPLE_LAST, SAMPLE_SEGMENT };
    struct Sample {
        SampleKind kind = SAMPLE_CONSTANT;
        int key = 0;     // SEGMENT: first key of the segment (Bezier: its anchor)
        float s = 0.0f;  // SEGMENT: parameter within the segment
    };
    // keyCount: the number of key values the typed envelope holds.
    Sample Locate(const EnvelopeCursor& cursor, int keyCount) const;
    // The reason an envelope cannot be played, or null.
    const char* FindInconsistency(int keyCount) const;
    virtual int GetValueCount() const = 0;
    virtual void ClearValues() = 0;

    DynArray<uint32_t> keyTimes_;
    DynArray<uint8_t> keyFlags_;
    DynArray<EnvelopeLoop> loops_;
    uint32_t interpolation_ = ENVELOPEINTERPOLATION_LINEAR;
    uint8_t combineMode_ = ENVELOPECOMBINE_REPLACE;
    bool enabled_ = true;
};

// How each value type blends and combines.
template <class TValue>
struct EnvelopeValueTraits;

template <>
struct EnvelopeValueTraits<Vector> {
    static Vector Lerp(const Vector& a, const Vector& b, float s) { return a * (1.0f - s) + b * s; }
    static Vector Bezier(const Vector& v0, const Vector& v1, const Vector& v2, const Vector& v3, float s)
    {
        const float u = 1.0f - s;
        return v0 * (u * u * u) + v1 * (3.0f * s * u * u) + v2 * (3.0f * s * s * u) + v3 * (s * s * s);
    }
    static Vector Multiply(const Vector& value, const Vector& constant) { return value * constant; }
    static Vector Add(const Vector& value, const Vector& constant) { return value + constant; }
};

template <>
struct EnvelopeValueTraits<HDRColor> {
    static HDRColor Lerp(const HDRColor& a, const HDRColor& b, float s)
    {
        HDRColor r;
        r.Lerp(a, b, s);
        return r;
    }
    // Bytes saturate at 255 and intensities add.
    static HDRColor Bezier(const HDRColor& v0, const HDRColor& v1, const HDRColor& v2, const HDRColor& v3, float s)
    {
        const float u = 1.0f - s;
        HDRColor r;
        r.SetScaled(v0, u * u * u);
        r.AddScaled(v1, 3.0f * s * u * u);
        r.AddScaled(v2, 3.0f * s * s * u);
        r.AddScaled(v3, s * s * s);
        return r;
    }
    static HDRColor Multiply(const HDRColor& value, const HDRColor& constant)
    {
        HDRColor r = value;
        r.Modulate(constant);
        return r;
    }
    static HDRColor Add(const HDRColor& value, const HDRColor& constant)
    {
        HDRColor r = value;
        r.AddSaturate(constant);
        return r;
    }
};

template <class TValue>
class TEnvelope : public Envelope {
public:
    using Value = TValue;
    using Traits = EnvelopeValueTraits<TValue>;

    explicit TEnvelope(uint8_t combineMode = ENVELOPECOMBINE_REPLACE, const TValue& constant = TValue())
        : Envelope(combineMode), constant_(constant)
    {
    }

    void GetConstantValue(void* out) const override { *static_cast<TValue*>(out) = constant_; }
    void SetConstantValue(const void* value) override { constant_ = *static_cast<const TValue*>(value); }
    void CopyFrom(const Envelope& other) override
    {
        Envelope::CopyFrom(other);
        if (const auto* typed = dynamic_cast<const TEnvelope*>(&other)) {
            constant_ = typed->constant_;
            keys_ = typed->keys_;
        }
    }

    const TValue& GetConstant() const { return constant_; }
    void SetConstant(const TValue& value) { constant_ = value; }
    const DynArray<TValue>& GetKeys() const { return keys_; }
    DynArray<TValue>& GetKeys() { return keys_; }
    // Appends a key (time in 1/1024 s, after the last key's time).
    void AddKey(uint32_t time, const TValue& value, uint8_t flags = 0)
    {
        keyTimes_.Add(time);
        keyFlags_.Add(flags);
        keys_.Add(value);
    }

    // The value at the cursor: the constant when disabled or empty (not
    // combined); else the first key's value up to the first key time, the last
    // key's from the last key time, the interpolated segment in between,
    // combined with the constant by the combine mode.
    TValue Evaluate(const EnvelopeCursor& cursor) const
    {
        const Sample sample = Locate(cursor, keys_.Count());
        TValue value;
        switch (sample.kind) {
        case SAMPLE_CONSTANT: return constant_;
        case SAMPLE_FIRST: value = keys_[0]; break;
        case SAMPLE_LAST: value = keys_[keys_.Count() - 1]; break;
        case SAMPLE_SEGMENT: value = SampleSegment(sample); break;
        }
        switch (combineMode_) {
        case ENVELOPECOMBINE_MULTIPLY: return Traits::Multiply(value, constant_);
        case ENVELOPECOMBINE_ADD: return Traits::Add(value, constant_);
        default: return value;
        }
    }
    void Evaluate(const EnvelopeCursor& cursor, TValue& out) const { out = Evaluate(cursor); }

protected:
    int GetValueCount() const override { return keys_.Count(); }
    void ClearValues() override { keys_.Clear(); }

    TValue SampleSegment(const Sample& sample) const
    {
        const int i = sample.key;
        switch (interpolation_) {
        case ENVELOPEINTERPOLATION_LINEAR: return Traits::Lerp(keys_[i], keys_[i + 1], sample.s);
        case ENVELOPEINTERPOLATION_CUBICBEZIER:
            return Traits::Bezier(keys_[i], keys_[i + 1], keys_[i + 2], keys_[i + 3], sample.s);
        default:  // "None": a step curve
            return keys_[i];
        }
    }

    TValue constant_;
    DynArray<TValue> keys_;
};

// Vector curves (positions, angles, sizes, factors).
class TEnvelopeVector : public TEnvelope<Vector> {
public:
    explicit TEnvelopeVector(uint8_t combineMode = ENVELOPECOMBINE_REPLACE, const Vector& constant = Vector())
        : TEnvelope<Vector>(combineMode, constant)
    {
    }
    Envelope* Clone() const override { return new TEnvelopeVector(*this); }

    TOVRIN_REFLECTED_CLASS(TEnvelopeVector)
};

// Colour curves.
class TEnvelopeHDRColor : public TEnvelope<HDRColor> {
public:
    explicit TEnvelopeHDRColor(uint8_t combineMode = ENVELOPECOMBINE_REPLACE,
                               const HDRColor& constant = HDRColor::WHITE)
        : TEnvelope<HDRColor>(combineMode, constant)
    {
    }
    Envelope* Clone() const override { return new TEnvelopeHDRColor(*this); }

    TOVRIN_REFLECTED_CLASS(TEnvelopeHDRColor)
};
