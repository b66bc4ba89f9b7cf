#pragma once
// Animation resources (resource type 5): one keyframe animation file of the
// folder "Animations", named by a mesh template's animation definitions and
// played by the keyframe tracks of mesh entities.
//
// Animation file "Animations/<resource name>.bin", little-endian, no padding:
// | field            | size          | meaning                                            |
// |------------------|---------------|----------------------------------------------------|
// | magic            | 4             | 0xA3B9550F                                         |
// | version          | 4             | 3                                                  |
// | header values    | 2 x 4         | kept, not interpreted (tools write 0)              |
// | channel count C  | 4             |                                                    |
// | channels         | C x (4+L+6)   | name (u32 length L, L characters), then u16 counts |
// |                  |               | of rotation, translation and scale keys            |
// | key count K      | 4             | must equal the sum of all channels' counts         |
// | keys             | K x 8         | s16 x, y, z, time; per channel its rotation keys,  |
// |                  |               | translation keys, scale keys, channel by channel   |
// | rotation range   | 32            | minimum Vector, maximum Vector (4 floats each)     |
// | translation range| 32            | as above                                           |
// | scale range      | 32            | as above                                           |
// | trailing value   | 4             | u32, kept, not interpreted                         |
//
// A key decodes against the range of its kind: n = v / 32767 (v >= 0) or
// v / 32768 (v < 0), value = min + (max - min) x (0.5 + 0.5 n) in all four
// lanes; the w lanes of a range bound the key times in progress units.
//
// Every field is read with its size checked against the bytes the file still
// holds; a file that ends early, claims more keys than it holds, gives a
// channel no key of some kind or whose channel counts do not add up to its
// key count is refused with one console line and the record stays without
// data (the resource manager marks it failed).
//
// Threads: loaded on the resource thread (or a loading caller); the data is
// read-only afterwards and read by the application thread.

#include "core/containers/DynArray.h"
#include "core/math/Vector.h"
#include "core/resources/Resource.h"
#include "core/resources/ResourceContainer.h"
#include "core/text/NameString.h"

#include <cstdint>

class FileReader;
class FileWriter;

constexpr uint32_t kAnimationFileMagic = 0xA3B9550Fu;
constexpr uint32_t kAnimationFileVersion = 3;
extern const char* const kAnimationFileExtension;  // "bin"
extern const char* const kAnimationFolder;         // "Animations"

enum AnimationKeyKind : int {
    ANIMATIONKEY_ROTATION = 0,
    ANIMATIONKEY_TRANSLATION = 1,
    ANIMATIONKEY_SCALE = 2,
    ANIMATIONKEY_KIND_COUNT = 3,
};

struct AnimationKey {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    int16_t time = 0;
};
static_assert(sizeof(AnimationKey) == 8, "animation keys are 8 bytes");

struct AnimationChannel {
    NameString name;
    uint16_t keyCounts[ANIMATIONKEY_KIND_COUNT] = {};
    // Total keys of the channel (all three kinds).
    uint32_t GetKeyCount() const { return uint32_t(keyCounts[0]) + keyCounts[1] + keyCounts[2]; }
};

struct AnimationRange {
    Vector min;
    Vector max;
};

// The contents of one animation file.
struct AnimationData {
    uint32_t headerValues[2] = {};
    DynArray<AnimationChannel> channels;
    DynArray<AnimationKey> keys;
    AnimationRange ranges[ANIMATIONKEY_KIND_COUNT];
    uint32_t trailingValue = 0;

    // Reads the whole file form (magic first). False, with one console line
    // naming sourceName, when anything is missing or inconsistent; this data
    // is then left empty.
    bool Read(FileReader& reader, const char* sourceName);
    // The file form; false when a write failed.
    bool Write(FileWriter& writer) const;
    void Clear();

    // Decodes one key against its kind's range.
    static Vector DecodeKey(const AnimationKey& key, const AnimationRange& range);
    // The quantised form of a value in a range (the tools' encoder); the
    // inverse of DecodeKey up to rounding.
    static int16_t EncodeValue(float value, float min, float max);
};

class AnimationResource final : public Resource {
public:
    explicit AnimationResource(const char* name) : Resource(name) {}
    ~AnimationResource() override = default;

    int GetType() const override { return RESOURCE_ANIMATION; }
    // Announces "Animations/<name>.bin" to the file system.
    void Preheat() override;
    // Opens and reads the file; false when it is missing or refused.
    bool LoadData() override;

    // Empty until loaded; read-only afterwards.
    const AnimationData& GetData() const { return data_; }
    // Tools and tests: a record whose data was made in memory, before anyone
    // else sees the record.
    void SetData(const AnimationData& data) { data_ = data; }

private:
    AnimationData data_;
};

// A key of an animation before quantisation: a value (rotations as unit
// quaternions x, y, z, w) at a time in progress units (0 to 1).
struct AnimationSourceKey {
    float time = 0.0f;
    Vector value;
};

struct AnimationSourceChannel {
    NameString name;
    DynArray<AnimationSourceKey> keys[ANIMATIONKEY_KIND_COUNT];
};

// Quantises channels into animation data (the content tools' encoder): the
// ranges span every key of a kind (times in w), rotations are normalised
// with w >= 0, and a kind without keys gets the identity key at time 0.
// False when a channel holds more than 65535 keys of one kind.
bool EncodeAnimation(const DynArray<AnimationSourceChannel>& channels, AnimationData& out);

// The container of resource type 5.
ResourceContainer* CreateAnimationResourceContainer(int type);
// ResourceManager::SetContainerFactory for type 5 (before the manager starts).
void RegisterAnimationResourceKind();
