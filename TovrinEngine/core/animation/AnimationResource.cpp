/*
 * Loads, saves and builds compressed animations, whose keys are 16-bit numbers scaled to a value
 * range shared by all channels. EncodeAnimation turns source channels into this form, Write and
 * Read move it to and from a file in the same field order, and DecodeKey turns a stored key back
 * into floats. The keys lie in one flat array, channel by channel and kind by kind, so the key
 * counts of the channels are what locates a key. At run time the resource manager creates the
 * resource through the registered container factory, and LoadData fills it.
 */
#include "core/animation/AnimationResource.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"

#include <cmath>

const char* const kAnimationFileExtension = "bin";
const char* const kAnimationFolder = "Animations";

namespace {

// Data-file errors go to channel 2.
constexpr int kDataChannel = CHANNEL_DATA;
// A channel takes at least its name length and three counts.
constexpr uint32_t kMinimumChannelBytes = 4 + 3 * 2;

class AnimationResourceContainer final : public ResourceContainer {
public:
    explicit AnimationResourceContainer(int type) : ResourceContainer(type) {}
    Resource* Create(const char* name, uint32_t) override { return new AnimationResource(name); }
};

// Reports the problem, empties the partly read data and returns false, so that Read can leave in
// one statement and a failed read never leaves half an animation behind.
bool Refuse(AnimationData& data, const char* sourceName, const char* what)
{
    gConsole.PrintErrorf(kDataChannel, "AnimationResource: %s %s", sourceName ? sourceName : "(stream)", what);
    data.Clear();
    return false;
}

}  // namespace

void AnimationData::Clear()
{
    headerValues[0] = headerValues[1] = 0;
    channels.Release();
    keys.Release();
    for (AnimationRange& range : ranges)
        range = AnimationRange();
    trailingValue = 0;
}

bool AnimationData::Read(FileReader& reader, const char* sourceName)
{
    Clear();
    uint32_t magic = 0;
    uint32_t version = 0;
    if (!reader.ReadValue(magic) || !reader.ReadValue(version))
        return Refuse(*this, sourceName, "is too short for its header");
    if (magic != kAnimationFileMagic || version != kAnimationFileVersion) {
        gConsole.PrintErrorf(
            kDataChannel, "AnimationResource: %s has magic 0x%08X version %u, expected 0x%08X version %u",
            sourceName ? sourceName : "(stream)", magic, version, kAnimationFileMagic, kAnimationFileVersion);
        return false;
    }
    uint32_t channelCount = 0;
    if (!reader.ReadValue(headerValues) || !reader.ReadValue(channelCount))
        return Refuse(*this, sourceName, "is truncated in its header");
    // Checked before anything is allocated, so a damaged count cannot ask for a huge array. The
    // product needs 64 bits: 429496730 channels times 10 bytes would wrap to 4 in 32 bits and
    // pass.
    if (uint64_t(channelCount) * kMinimumChannelBytes > reader.GetRemaining())
        return Refuse(*this, sourceName, "claims more channels than it holds");
    channels.Resize(int(channelCount));
    uint64_t keysOfChannels = 0;
    for (AnimationChannel& channel : channels) {
        if (!channel.name.Read(reader) || !reader.ReadValue(channel.keyCounts))
            return Refuse(*this, sourceName, "is truncated in its channel list");
        // Sampling interpolates between keys of one kind: every kind needs one.
        if (channel.keyCounts[0] == 0 || channel.keyCounts[1] == 0 || channel.keyCounts[2] == 0)
            return Refuse(*this, sourceName, "has a channel without keys of some kind");
        keysOfChannels += channel.GetKeyCount();
    }
    uint32_t keyCount = 0;
    if (!reader.ReadValue(keyCount))
        return Refuse(*this, sourceName, "is truncated before its key count");
    // The channels' counts divide up the flat key array, so a different total would make them
    // point past its end or leave keys without a channel.
    if (keyCount != keysOfChannels)
        return Refuse(*this, sourceName, "has a key count that differs from the sum of its channels' counts");
    if (uint64_t(keyCount) * sizeof(AnimationKey) > reader.GetRemaining())
        return Refuse(*this, sourceName, "claims more keys than it holds");
    keys.Resize(int(keyCount));
    if (keyCount > 0 && !reader.Read(keys.Data(), keyCount * uint32_t(sizeof(AnimationKey))))
        return Refuse(*this, sourceName, "is truncated in its keys");
    // One range per key kind, each stored as eight floats: four for the minimum, then four for the
    // maximum. The fourth lane of each is the time.
    for (AnimationRange& range : ranges) {
        float lanes[8];
        if (!reader.Read(lanes, sizeof(lanes)))
            return Refuse(*this, sourceName, "is truncated in its key ranges");
        range.min = Vector(lanes[0], lanes[1], lanes[2], lanes[3]);
        range.max = Vector(lanes[4], lanes[5], lanes[6], lanes[7]);
    }
    if (!reader.ReadValue(trailingValue))
        return Refuse(*this, sourceName, "is truncated before its trailing value");
    return true;
}

// Must keep the field order of Read. After the first failure the remaining writes are skipped. The
// counts are written as they stand, so they must already add up to the number of keys or Read will
// refuse the file.
bool AnimationData::Write(FileWriter& writer) const
{
    bool ok = writer.WriteValue(kAnimationFileMagic) && writer.WriteValue(kAnimationFileVersion) &&
              writer.WriteValue(headerValues) && writer.WriteValue(uint32_t(channels.Count()));
    for (const AnimationChannel& channel : channels)
        ok = ok && channel.name.Write(writer) && writer.WriteValue(channel.keyCounts);
    ok = ok && writer.WriteValue(uint32_t(keys.Count())) &&
         writer.Write(keys.Data(), uint32_t(keys.Count()) * uint32_t(sizeof(AnimationKey)));
    for (const AnimationRange& range : ranges)
        ok = ok && writer.WriteValue(range.min) && writer.WriteValue(range.max);
    return ok && writer.WriteValue(trailingValue);
}

Vector AnimationData::DecodeKey(const AnimationKey& key, const AnimationRange& range)
{
    const int16_t raw[4] = {key.x, key.y, key.z, key.time};
    Vector out;
    for (int lane = 0; lane < 4; ++lane) {
        // The negative side has one more step than the positive, so each side has its own divisor
        // and both ends are hit exactly: -32768 gives the minimum, 32767 the maximum and 0 the
        // middle. In a range from 0 to 10, -16384 becomes -0.5 and decodes to 2.5.
        const float n = raw[lane] >= 0 ? float(raw[lane]) / 32767.0f : float(raw[lane]) / 32768.0f;
        out[lane] = range.min[lane] + (range.max[lane] - range.min[lane]) * (0.5f + 0.5f * n);
    }
    return out;
}

int16_t AnimationData::EncodeValue(float value, float min, float max)
{
    // A range without width would divide by zero. Any stored number decodes to the minimum there,
    // so 0 loses nothing.
    if (!(max > min))
        return 0;
    // Inverse of DecodeKey: 2.5 in a range from 0 to 10 becomes -0.5 and is stored as -16384.
    // Values outside the range are clamped to its ends.
    float n = (value - min) / (max - min) * 2.0f - 1.0f;
    n = n < -1.0f ? -1.0f : (n > 1.0f ? 1.0f : n);
    const float scaled = n >= 0.0f ? n * 32767.0f : n * 32768.0f;
    return int16_t(std::lround(scaled));
}

bool EncodeAnimation(const DynArray<AnimationSourceChannel>& channels, AnimationData& out)
{
    out.Clear();
    // Every kind needs a key; the identity fills in for missing ones.
    const Vector identity[ANIMATIONKEY_KIND_COUNT] = {Vector(0, 0, 0, 1), Vector(0, 0, 0, 0), Vector(1, 1, 1, 0)};
    // Works on a copy, because missing keys are filled in and rotations normalized, and the
    // caller's channels must stay as they are.
    DynArray<AnimationSourceChannel> filled(channels);
    for (AnimationSourceChannel& channel : filled) {
        for (int kind = 0; kind < ANIMATIONKEY_KIND_COUNT; ++kind) {
            // The file keeps each count in 16 bits, so more keys cannot be expressed. The output
            // is still empty at this point.
            if (channel.keys[kind].Count() > 65535)
                return false;
            if (channel.keys[kind].IsEmpty())
                channel.keys[kind].Add(AnimationSourceKey{0.0f, identity[kind]});
        }
        for (AnimationSourceKey& key : channel.keys[ANIMATIONKEY_ROTATION]) {
            Vector q = key.value;
            const float length = std::sqrt(q.Dot4(q));
            if (length > 0.0f)
                q.Mul(1.0f / length);
            // Only x, y and z are stored, as the fourth lane carries the time. A quaternion and
            // its negative are the same rotation, so flipping the sign keeps the rotation and
            // ensures that the lost w was not negative.
            if (q.w < 0.0f)
                q.Negate();
            key.value = q;
        }
    }
    // The range of a kind spans all channels and includes the filled-in identity keys. One channel
    // with large values therefore makes the steps coarser for every other channel of that kind.
    for (int kind = 0; kind < ANIMATIONKEY_KIND_COUNT; ++kind) {
        Vector low = Vector::FLTMAX4;
        Vector high = Vector::NEGFLTMAX4;
        for (const AnimationSourceChannel& channel : filled) {
            for (const AnimationSourceKey& key : channel.keys[kind]) {
                const Vector lanes(key.value.x, key.value.y, key.value.z, key.time);
                low.Min(lanes);
                high.Max(lanes);
            }
        }
        // Without channels the limits would keep their extreme starting values, so a plain range
        // with times from 0 to 1 takes their place.
        if (filled.IsEmpty()) {
            low = Vector(0, 0, 0, 0);
            high = Vector(0, 0, 0, 1);
        }
        out.ranges[kind] = AnimationRange{low, high};
    }
    for (const AnimationSourceChannel& channel : filled) {
        AnimationChannel& made = out.channels.AddDefault();
        made.name = channel.name;
        for (int kind = 0; kind < ANIMATIONKEY_KIND_COUNT; ++kind) {
            made.keyCounts[kind] = uint16_t(channel.keys[kind].Count());
            const AnimationRange& range = out.ranges[kind];
            // This loop order fixes the layout of the flat array and must match the order of the
            // counts in each channel.
            for (const AnimationSourceKey& key : channel.keys[kind]) {
                AnimationKey encoded;
                encoded.x = AnimationData::EncodeValue(key.value.x, range.min.x, range.max.x);
                encoded.y = AnimationData::EncodeValue(key.value.y, range.min.y, range.max.y);
                encoded.z = AnimationData::EncodeValue(key.value.z, range.min.z, range.max.z);
                encoded.time = AnimationData::EncodeValue(key.time, range.min.w, range.max.w);
                out.keys.Add(encoded);
            }
        }
    }
    return true;
}

void AnimationResource::Preheat()
{
    // Names the file with the same arguments as LoadData, so that the request is for the file that
    // is opened later.
    FileSystem::RequestPreheat(GetName(), kAnimationFileExtension, kAnimationFolder, 0);
}

bool AnimationResource::LoadData()
{
    FileReader reader(GetName(), kAnimationFileExtension, kAnimationFolder, 0);
    // A file that cannot be opened leaves data_ untouched, whereas a failed Read empties it.
    if (!reader.IsOpen())
        return false;
    gResourceManager.FinishPendingResource();
    return data_.Read(reader, GetName());
}

ResourceContainer* CreateAnimationResourceContainer(int type)
{
    return new AnimationResourceContainer(type);
}

void RegisterAnimationResourceKind()
{
    // Ties the animation resource type to its container, so this has to run before the manager
    // needs a container of that type.
    ResourceManager::SetContainerFactory(RESOURCE_ANIMATION, &CreateAnimationResourceContainer);
}
