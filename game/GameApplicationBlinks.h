#pragma once
// EntityBlinkList: the mesh entities the mission's sequences make blink on
// the tactical map (an objective, a junction's marker). Each entry keeps the
// entity's GUID, its blink colour, speed (phase units a second), phase in
// [-1, 1] and state (blinking, stop asked, finished: a finished slot is kept
// and skipped). Once per logic step Update paints them: on the tactical map
// (camera mode 2) the colour swings between the blink colour and halfway to
// white; in any other mode every listed entity shows plain white, painted
// once as the map closes. The checkpoint keeps the blinking entries.
// Application thread only.

#include "core/ids/GUID.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

class FileReader;
class FileWriter;

class EntityBlinkList {
public:
    enum State : int {
        STATE_BLINKING = 0,
        STATE_STOPPING = 1,
        STATE_FINISHED = 2,
    };
    struct Entry {
        GUID guid;
        Vector colour = Vector(1, 1, 1, 1);
        float speed = 1.0f;
        float phase = 0.0f;
        int state = STATE_BLINKING;
    };
    // The camera mode in which the entities blink.
    static constexpr int kBlinkMode = 2;

    // A mesh entity found by name starts (or stops) blinking in the colour
    // (alpha 1) at the speed. An entity already listed takes the new colour
    // and speed, phase 0, and blinks again or is asked to stop; a new one is
    // appended blinking, or finished when asked to stop. An empty name, or a
    // name of no mesh entity, is warned about and changes nothing.
    void Blink(const char* name, const Vector& colour, float speed, bool start);
    // One logic step of seconds in the camera mode (see the header comment).
    void Update(int cameraMode, float seconds);
    // Every listed entity still there painted white; the list emptied.
    void Clear();
    // How many entries (in any state) the list holds, and one of them.
    int GetCount() const { return int(entries_.size()); }
    const Entry& GetEntry(int index) const { return entries_[size_t(index)]; }
    // Whether the blink is suspended (outside the tactical map).
    bool IsSuspended() const { return suspended_; }

    // --- checkpoint ---------------------------------------------------------------------------------
    // u32 count of blinking entries, then each: f32 red, green, blue, the
    // 16-byte GUID, f32 speed.
    bool Write(FileWriter& out) const;
    // The list cleared, then the saved entries appended for the entities
    // that exist (one missing is logged and left out). False when the block
    // is cut short or its count cannot fit the bytes left.
    bool Read(FileReader& in);

private:
    void Paint(const Entry& entry, const Vector& colour) const;

    std::vector<Entry> entries_;
    bool suspended_ = false;
};
