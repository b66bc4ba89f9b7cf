/*
 * Makes mesh entities pulse by repainting their local colour from a list that holds GUIDs, not
 * pointers, so each pass looks the mesh up again and copes with one that has gone. Blink edits the
 * list by name, Update advances and paints it, and Write and Read carry it through a save. Blink
 * paints nothing itself: a change shows at the next Update in the blink mode. Entries leave the
 * list only through Clear, which Read runs first.
 */
#include "game/GameApplicationBlinks.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "scene/EntityManager.h"
#include "scene/mesh/MeshEntity.h"

#include <cmath>

namespace {

const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
// Bytes of one saved entry: colour (3 floats), GUID, speed.
constexpr uint32_t kSavedEntryBytes = 3 * 4 + 16 + 4;

MeshEntity* FindMesh(const GUID& guid)
{
    return dynamic_cast<MeshEntity*>(gEntityManager.FindEntityByGUID(guid));
}

}  // namespace

void EntityBlinkList::Paint(const Entry& entry, const Vector& colour) const
{
    if (MeshEntity* mesh = FindMesh(entry.guid))
        mesh->SetLocalColor(colour);
}

void EntityBlinkList::Blink(const char* name, const Vector& colour, float speed, bool start)
{
    if (!name || !name[0]) {
        gConsole.PrintWarningf(CHANNEL_LEVEL, "Trying to blink NULL entity!");
        return;
    }
    const MeshEntity* mesh = dynamic_cast<MeshEntity*>(gEntityManager.FindEntityByName(name));
    if (!mesh) {
        gConsole.PrintWarningf(CHANNEL_LEVEL, "Trying to blink non-existent entity '%s'!", name);
        return;
    }
    const Vector opaque(colour.x, colour.y, colour.z, 1.0f);
    // Matching by GUID lets a finished slot be revived here instead of a second one being appended
    // for the same entity.
    for (Entry& entry : entries_) {
        if (!(entry.guid == mesh->GetGUID()))
            continue;
        entry.colour = opaque;
        entry.speed = speed;
        entry.phase = 0.0f;
        entry.state = start ? STATE_BLINKING : STATE_STOPPING;
        return;
    }
    Entry entry;
    entry.guid = mesh->GetGUID();
    entry.colour = opaque;
    entry.speed = speed;
    entry.state = start ? STATE_BLINKING : STATE_FINISHED;
    entries_.push_back(entry);
}

void EntityBlinkList::Update(int cameraMode, float seconds)
{
    if (cameraMode != kBlinkMode) {
        if (!suspended_)
            for (const Entry& entry : entries_)
                Paint(entry, kWhite);
        suspended_ = true;
        return;
    }
    suspended_ = false;
    for (Entry& entry : entries_) {
        if (entry.state == STATE_FINISHED)
            continue;
        MeshEntity* mesh = FindMesh(entry.guid);
        if (!mesh) {
            entry.state = STATE_FINISHED;
            continue;
        }
        if (entry.state == STATE_STOPPING) {
            mesh->SetLocalColor(kWhite);
            entry.state = STATE_FINISHED;
            continue;
        }
        entry.phase += entry.speed * seconds;
        // The jump from 1 to -1 does not show, as only the absolute value is used below. At speed
        // 1 a full swing takes about 2 seconds.
        if (entry.phase > 1.0f)
            entry.phase = -1.0f;
        // Phase 0.5 gives 0.25, so a red (1, 0, 0) is painted (1, 0.25, 0.25); at either end of
        // the range it is (1, 0.5, 0.5).
        const float toWhite = std::fabs(entry.phase) * 0.5f;
        Vector painted = entry.colour + (kWhite - entry.colour) * toWhite;
        painted.w = 1.0f;
        mesh->SetLocalColor(painted);
    }
}

void EntityBlinkList::Clear()
{
    for (const Entry& entry : entries_)
        Paint(entry, kWhite);
    entries_.clear();
    suspended_ = false;
}

bool EntityBlinkList::Write(FileWriter& out) const
{
    uint32_t blinking = 0;
    // Read takes this count as the number of entries that follow, so the test here must stay the
    // same as the one in the loop below.
    for (const Entry& entry : entries_)
        blinking += entry.state == STATE_BLINKING ? 1 : 0;
    bool ok = out.WriteValue(blinking);
    for (const Entry& entry : entries_) {
        if (entry.state != STATE_BLINKING)
            continue;
        ok = ok && out.WriteValue(entry.colour.x) && out.WriteValue(entry.colour.y) && out.WriteValue(entry.colour.z) &&
             out.Write(entry.guid.bytes, sizeof(entry.guid.bytes)) && out.WriteValue(entry.speed);
    }
    return ok;
}

bool EntityBlinkList::Read(FileReader& in)
{
    Clear();
    uint32_t count = 0;
    if (!in.ReadValue(count))
        return false;
    // Widened to 64 bits before multiplying: at 32 bytes an entry, a count of 134217728 would wrap
    // to 0 in 32 bits and pass.
    if (uint64_t(count) * kSavedEntryBytes > in.GetRemaining())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        Entry entry;
        if (!in.ReadValue(entry.colour.x) || !in.ReadValue(entry.colour.y) || !in.ReadValue(entry.colour.z) ||
            !in.Read(entry.guid.bytes, sizeof(entry.guid.bytes)) || !in.ReadValue(entry.speed))
            return false;
        entry.colour.w = 1.0f;
        // A NaN speed would leave the phase NaN for good, since the wrap test in Update is false
        // for it.
        if (!std::isfinite(entry.colour.x) || !std::isfinite(entry.colour.y) || !std::isfinite(entry.colour.z) ||
            !std::isfinite(entry.speed))
            return false;
        // The entry's bytes are all consumed by now, so skipping it leaves the reader at the next
        // entry.
        if (!FindMesh(entry.guid)) {
            gConsole.PrintWarningf(CHANNEL_LEVEL, "LoadEntityBlinks: entity '%s' not found.",
                                   GUIDText(entry.guid).c_str());
            continue;
        }
        entries_.push_back(entry);
    }
    return true;
}
