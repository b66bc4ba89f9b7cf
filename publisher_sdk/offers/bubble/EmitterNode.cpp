/*
 * Runs particle emission and one-shot sounds as scene nodes. Each emitter update first calls
 * EmitSprite until the running average reaches the requested rate, then ages and animates the
 * particles through UpdateSprite, erases the dead ones and may finally queue the node's removal
 * from the scene graph. EmitSprite turns the objectProperties_ dictionary into a particle and may
 * also hand an AudioNode to the scene graph. Both node types must be owned by a shared_ptr for
 * removal to work, and both release what they hold in Shutdown, which their destructors call as
 * well.
 */
#include "publisher_sdk/offers/bubble/EmitterNode.h"

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/bubble/BubbleLog.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dirent.h>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Shared by all emitters; while it is empty, NextRandom falls back to std::rand.
EmitterNode::RandomSource gRandom;

int NextRandom()
{
    return gRandom ? gRandom() : std::rand();
}

float Number(const BubbleDictionary& description, const char* key, float fallback)
{
    return float(DictionaryNumber(description, key, fallback));
}

// Accepts a single path component only. The names come from a dictionary and are joined into a
// file path, so a value such as "../a" must not lead out of the audio folder.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

const SceneNodeClass EmitterNode::kClass("EmitterNode", &SceneNode::kClass);
const SceneNodeClass AudioNode::kClass("AudioNode", &SceneNode::kClass);

// --- EmittedObjectWrapper ------------------------------------------------------------------------------------------

void EmittedObjectWrapper::SetDirection(Point2f direction)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // The negated comparison also catches NaN. On rejection the earlier direction stays; otherwise
    // (3, 4) has length 5 and becomes (0.6, 0.8).
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    direction_ = Point2f{direction.x / length, direction.y / length};
}

void EmittedObjectWrapper::UpdateMatrix()
{
    // The sprite sees a new position, scale or rotation only after this call, so it has to follow
    // every change to them.
    if (object)
        object->SetMatrix(Matrix4::TranslateScaleRotate(position, scale, rotation.x));
}

// --- EmitterNode ---------------------------------------------------------------------------------------------------

void EmitterNode::SetRandomSource(RandomSource source)
{
    gRandom = std::move(source);
}

EmitterNode::EmitterNode(const BubbleDictionary& data)
{
    // The default argument is null, so the lookup is made only on a real object.
    if (data.is_object()) {
        const auto found = data.find("objectProperties");
        if (found != data.end())
            objectProperties_ = *found;
    }
}

EmitterNode::~EmitterNode()
{
    // Within a destructor this resolves to EmitterNode's own Shutdown; if that already ran, the
    // list is empty and nothing happens.
    Shutdown();
}

void EmitterNode::Update(double timestep, double nominalTimestepFactor)
{
    time_ += timestep;
    // The test for a positive time also keeps average() from dividing by zero.
    if (time_ < duration_ && time_ > 0.0) {
        const auto average = [this] { return float(totalNumberOfObjectsEmitted_) / float(time_); };
        // With a rate of 10 and 0.25 s elapsed, the average goes 0, 4, 8, 12 as particles are
        // added, so three are emitted before the loop stops.
        if (numberOfObjectsToEmitPerSecond_ > average()) {
            do {
                // The first limit counts over the emitter's whole life, the second only particles
                // still in the list. Once the second one stops the loop, the average lags behind
                // and later updates catch up when places become free.
                if (totalNumberOfObjectsEmitted_ >= maximumNumberOfObjectsToEmit_ ||
                    emittedObjects_.size() >= maximumNumberOfObjectsActive_)
                    break;
                // A description that makes no sprite emits nothing, and must not keep trying.
                if (!EmitSprite())
                    break;
            } while (average() < numberOfObjectsToEmitPerSecond_);
        }
    }
    // Particles emitted just above are aged in this same pass, so one whose duration is 0 is
    // dropped before it is ever drawn.
    for (auto& particle : emittedObjects_) {
        particle->time += timestep;
        if (particle->time < particle->duration)
            UpdateSprite(*particle, timestep, nominalTimestepFactor);
        else
            particle->duration = -1.0;  // dead
    }
    // erase returns the following iterator, so only the surviving branch advances. The sprite is
    // shut down before its wrapper is destroyed.
    for (auto at = emittedObjects_.begin(); at != emittedObjects_.end();) {
        if ((*at)->duration < 0.0) {
            if ((*at)->object)
                (*at)->object->Shutdown();
            at = emittedObjects_.erase(at);
        } else {
            ++at;
        }
    }
    // An emitter without a rate never emits: it ends as soon as it has no particles.
    const bool over = time_ >= duration_ || !(numberOfObjectsToEmitPerSecond_ > 0.0f);
    if (over && emittedObjects_.empty() && !removalQueued_) {
        // weak_from_this gives an empty pointer when no shared_ptr owns the emitter, where
        // shared_from_this would throw. The flag is set only once the request is really made, so
        // it is made a single time.
        if (std::shared_ptr<EmitterNode> self = weak_from_this().lock()) {
            removalQueued_ = true;
            Scenegraph::SharedInstance().RemoveNode(self);
        }
    }
}

bool EmitterNode::EmitSprite()
{
    const std::optional<std::string> image = DictionaryString(objectProperties_, "image");
    const std::optional<std::string> identifier = DictionaryString(objectProperties_, "identifier");
    // Returning false here ends the catch-up loop in Update, which could otherwise never reach its
    // rate.
    if (!image || !identifier)
        return false;
    std::unique_ptr<Sprite> sprite = Sprite::WithImageFile(*identifier, *image);
    if (!sprite)
        return false;
    auto particle = std::make_unique<EmittedObjectWrapper>();
    particle->object = std::move(sprite);
    const BubbleDictionary& description = objectProperties_;
    particle->duration = DictionaryNumber(description, "duration", 0.0);
    particle->SetDirection(Point2f{Number(description, "directionX", 0.0f), Number(description, "directionY", 0.0f)});
    particle->speed = Number(description, "speed", 0.0f);
    particle->scale = Point2f{Number(description, "scaleX", 1.0f), Number(description, "scaleY", 1.0f)};
    particle->rotateZ = Number(description, "rotateZ", 0.0f);
    particle->scaleFactor = Number(description, "scaleFactor", 1.0f);
    particle->alphaMultiplier = Number(description, "alphaMult", 1.0f);
    particle->targetAlphaMultiplier = Number(description, "targetAlphaMult", 1.0f);
    particle->rotation = Point2f{};
    const float radius = Radius();
    switch (emitterType_) {
    case 0: particle->position = position_; break;
    case 1: {
        // Angle, r1 and r2 are drawn in a fixed order, so a seeded source repeats the same
        // positions. The x and y reach are scaled separately: at 90 degrees with radius 40 and r1
        // % 100 equal to 50, the x offset is 20 and the y offset about 0.
        const float angle = float(NextRandom() % 360) * kDegreesToRadians;
        const int r1 = NextRandom();
        const int r2 = NextRandom();
        particle->position = Point2f{position_.x + std::sin(angle) * radius * float(r1 % 100) / 100.0f,
                                     position_.y + std::cos(angle) * radius * float(r2 % 100) / 100.0f};
        break;
    }
    case 2: {
        // The angle is measured from the positive y axis, so 90 degrees starts the particle one
        // radius along positive x with direction (1, 0). This replaces the direction read from the
        // description.
        const float angle = float(NextRandom() % 360) * kDegreesToRadians;
        particle->rotation = Point2f{-angle, 0.0f};
        particle->SetDirection(Point2f{std::sin(angle), std::cos(angle)});
        particle->position = Point2f{position_.x + std::sin(angle) * radius, position_.y + std::cos(angle) * radius};
        break;
    }
    default: particle->position = Point2f{}; break;
    }
    // UpdateSprite refreshes the matrix only when something changed, so a particle that neither
    // moves, grows nor turns gets its matrix only here.
    particle->UpdateMatrix();
    emittedObjects_.push_back(std::move(particle));
    CreateEmissionAudioNode();
    ++totalNumberOfObjectsEmitted_;
    return true;
}

void EmitterNode::CreateEmissionAudioNode()
{
    if (!OfferThemeManager::SharedInstance().ActiveThemeHasCapability("audio"))
        return;
    if (!objectProperties_.is_object())
        return;
    const auto sound = objectProperties_.find("audio");
    if (sound == objectProperties_.end())
        return;
    // Create returns a node that is already playing, or null, in which case the particle simply
    // stays silent.
    if (std::shared_ptr<AudioNode> node = AudioNode::Create(*sound))
        Scenegraph::SharedInstance().AddNode(node);
}

void EmitterNode::UpdateSprite(EmittedObjectWrapper& particle, double timestep, double nominalTimestepFactor)
{
    const float t = float(timestep);
    const float f = float(nominalTimestepFactor);
    bool changed = false;
    // Speed is in scene units per second: 100 with a timestep of 0.02 moves the particle 2 units.
    // Zero or negative speeds leave it in place.
    if (particle.speed > 0.0f) {
        const Point2f direction = particle.Direction();
        particle.position.x += t * particle.speed * direction.x;
        particle.position.y += t * particle.speed * direction.y;
        changed = true;
    }
    const float progress = particle.duration > 0.0 ? float(particle.time) / float(particle.duration) : 1.0f;
    // Fading happens only in the last 40% of the life and speeds up towards the end. At progress
    // 0.8 with a factor of 1, 12% of the remaining difference is closed, so alpha 1 with target 0
    // becomes 0.88.
    if (progress > 0.6f) {
        const float delta = particle.targetAlphaMultiplier - particle.alphaMultiplier;
        if (std::fabs(delta) > 0.001f) {
            particle.alphaMultiplier += f * delta * (progress * 0.15f);
            if (particle.object)
                particle.object->SetAlphaMultiplier(particle.alphaMultiplier);
        }
    }
    // The growth compounds from call to call: scale 1 with scaleFactor 1.02 and a nominal factor
    // of 0.5 becomes 1.01.
    if (particle.scaleFactor != 1.0f) {
        particle.scale.x += f * (particle.scale.x * particle.scaleFactor - particle.scale.x);
        particle.scale.y += f * (particle.scale.y * particle.scaleFactor - particle.scale.y);
        changed = true;
    }
    // rotation.x is in radians, as the ring case of EmitSprite stores it, so rotateZ is in radians
    // per second.
    if (particle.rotateZ != 0.0f) {
        particle.rotation.x += t * particle.rotateZ;
        changed = true;
    }
    if (changed)
        particle.UpdateMatrix();
}

void EmitterNode::Draw(const float* projection, bool projectionChanged)
{
    // The blend function is global GL state and stays set after this call.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const auto& particle : emittedObjects_) {
        if (particle->object)
            particle->object->Draw(projection, projectionChanged);
    }
}

void EmitterNode::Shutdown()
{
    // Clears the particles but leaves the clock and the counters alone, so an Update while time
    // remains can emit again.
    for (const auto& particle : emittedObjects_) {
        if (particle->object)
            particle->object->Shutdown();
    }
    emittedObjects_.clear();
}

// --- AudioNode -----------------------------------------------------------------------------------------------------

std::shared_ptr<AudioNode> AudioNode::Create(const BubbleDictionary& sound)
{
    // The node must already belong to a shared_ptr when PlaySoundEffect runs, because that method
    // takes a weak pointer to it for the finish handler.
    auto node = std::make_shared<AudioNode>();
    const std::string name = DictionaryString(sound, "name").value_or("");
    const std::string extension = DictionaryString(sound, "extension").value_or("");
    const float volume = float(DictionaryNumber(sound, "volume", 1.0));
    if (!node->PlaySoundEffect(name, extension, volume)) {
        BubbleWarning("[DodeviDOR] Failed to start audio playback");
        return nullptr;
    }
    node->collisionEnabled_ = false;
    return node;
}

AudioNode::~AudioNode()
{
    Shutdown();
}

bool AudioNode::PlaySoundEffect(const std::string& name, const std::string& extension, float volume)
{
    const std::optional<std::string> bundle = OfferThemeManager::SharedInstance().BundleForActiveTheme();
    if (!bundle || !IsPlainName(name))
        return false;
    const std::string folder = *bundle + "/audio/";
    std::string path;
    if (!extension.empty()) {
        if (!IsPlainName(extension))
            return false;
        path = folder + name + "." + extension;
    } else if (DIR* directory = opendir(folder.c_str())) {
        // The first file of that name, whatever its extension (in name order, so the pick is stable).
        std::string first;
        while (const dirent* entry = readdir(directory)) {
            // The character after the name must be a dot: "pop" matches "pop.wav" but not
            // "popcorn.wav". With both "pop.ogg" and "pop.wav" present, "pop.ogg" wins, since
            // readdir promises no order.
            const std::string file = entry->d_name;
            if (file.size() > name.size() && file.compare(0, name.size(), name) == 0 && file[name.size()] == '.' &&
                (first.empty() || file < first))
                first = file;
        }
        closedir(directory);
        if (first.empty())
            return false;
        path = folder + first;
    }
    // Still empty when no extension was given and the folder could not be opened.
    if (path.empty())
        return false;
    std::unique_ptr<BubbleAudioPlayer> player = BubbleAudioPlayer::Create(path);
    if (!player)
        return false;
    // A strong pointer here would close a cycle of node, player and handler and keep the node
    // alive. With the weak one, a late callback finds nothing and returns.
    std::weak_ptr<AudioNode> weak = weak_from_this();
    player->SetFinishHandler([weak](bool successfully) {
        if (std::shared_ptr<AudioNode> node = weak.lock())
            node->AudioPlayerDidFinishPlaying(successfully);
    });
    // The handler is set before playback starts, so the end of a very short sound is not missed.
    // If Play fails, the local player is destroyed and audioPlayer_ is left as it was.
    if (!player->Play(std::clamp(volume, 0.0f, 1.0f)))
        return false;
    audioPlayer_ = std::move(player);
    return true;
}

void AudioNode::AudioPlayerDidFinishPlaying(bool /*successfully*/)
{
    // Needs a node owned by a shared_ptr, otherwise shared_from_this throws; the finish handler
    // guarantees that by locking first.
    Scenegraph::SharedInstance().RemoveNode(shared_from_this());
}

void AudioNode::Shutdown()
{
    // A repeated call finds no player and does nothing. Releasing it also turns IsPlaying false.
    if (audioPlayer_)
        audioPlayer_->Stop();
    audioPlayer_.reset();
}
