#pragma once
// TouchIds: the touch ids the game sees for the fingers of a touch screen.
// The platform names a finger by a 64-bit value that lives only while the
// finger is down; the game keys its touch list and its presses by a 32-bit
// id. Each finger gets the lowest id free from the first one up when it goes
// down and keeps it until it lifts, so two fingers never share an id (no
// truncation of the platform's value) and ids stay small.
//
// Threads: the window's event thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

class TouchIds {
public:
    explicit TouchIds(uint32_t firstId) : firstId_(firstId) {}

    // The finger went down: its new id (a finger already down keeps its id).
    uint32_t Begin(int64_t finger)
    {
        if (const uint32_t known = Find(finger))
            return known;
        uint32_t id = firstId_;
        while (IsTaken(id))
            ++id;
        entries_.push_back(Entry{finger, id});
        return id;
    }
    // The id of a finger that is down; 0 for a finger that is not.
    uint32_t Find(int64_t finger) const
    {
        for (const Entry& entry : entries_)
            if (entry.finger == finger)
                return entry.id;
        return 0;
    }
    // The finger lifted: its id, now free again (0 for a finger not down).
    uint32_t End(int64_t finger)
    {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].finger != finger)
                continue;
            const uint32_t id = entries_[i].id;
            entries_.erase(entries_.begin() + long(i));
            return id;
        }
        return 0;
    }
    size_t Count() const { return entries_.size(); }

private:
    bool IsTaken(uint32_t id) const
    {
        for (const Entry& entry : entries_)
            if (entry.id == id)
                return true;
        return false;
    }

    struct Entry {
        int64_t finger;
        uint32_t id;
    };
    uint32_t firstId_;
    std::vector<Entry> entries_;
};
