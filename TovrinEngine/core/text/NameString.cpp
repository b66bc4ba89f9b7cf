#include "core/text/NameString.h"

#include "core/base/Memory.h"
#include "core/base/Sanitizers.h"
#include "core/containers/DynArray.h"
#include "core/files/FileReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// One interned text: its hash (so the table finds the record again without
// hashing the characters twice), count, length, whether it waits on the dead
// queue, then the characters with a terminator. A handle points at the
// characters.
struct NameRecord {
    uint32_t hash;
    uint32_t referenceCount;
    uint32_t length;
    uint32_t queued;
    char characters[1];
};

constexpr size_t kRecordOverhead = 9;  // counted per record: two u32 and the terminator

NameRecord* RecordOf(const char* text)
{
    return reinterpret_cast<NameRecord*>(const_cast<char*>(text) - offsetof(NameRecord, characters));
}

template <class Word>
Word Load(const char* p)
{
    Word word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

uint64_t Mix(uint64_t h, uint64_t word)
{
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

// A 32-bit hash of the characters: eight bytes per step and the last eight
// (overlapping) for the rest, whole loads only, then a final mix so that
// names differing only in a digit spread over the whole table.
uint32_t HashText(const char* text, size_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    if (length > 8) {
        const char* p = text;
        for (size_t left = length; left > 8; left -= 8, p += 8)
            h = Mix(h, Load<uint64_t>(p));
        h = Mix(h, Load<uint64_t>(text + length - 8));
    } else if (length >= 4) {
        h = Mix(h, uint64_t(Load<uint32_t>(text)) << 32 | Load<uint32_t>(text + length - 4));
    } else if (length > 0) {
        const auto byte = [&](size_t i) { return uint64_t(uint8_t(text[i])); };
        h = Mix(h, byte(0) << 16 | byte(length / 2) << 8 | byte(length - 1));
    }
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return uint32_t(h);
}

size_t RecordBytes(size_t length)
{
    return offsetof(NameRecord, characters) + length + 1;
}

// Under AddressSanitizer every record is its own heap block, freed at its
// release, so that a handle used after its record was freed is caught.
constexpr bool kPoolRecords = !kAddressSanitizer;

// Where records live. Records up to 256 bytes are cut from pages of 64 KB in
// steps of 16 bytes, one free list per block size, so a name costs no heap
// call and a freed record is reused by the next name of its size; pages stay
// with the table (the most names ever held at once). Larger records, and
// every record under AddressSanitizer, are heap blocks of their own.
//
// The table refers to a record by a 32-bit reference rather than a pointer,
// which halves its slots: a directory entry's index (a page, or one heap
// record) times 4096, plus the record's 16-byte unit within the page, plus 1
// (0 is no record).
class RecordPool {
public:
    // A block of at least bytes, and its reference.
    NameRecord* Allocate(size_t bytes, uint32_t& reference)
    {
        if (!kPoolRecords || bytes > kLargestBlock) {
            auto* block = static_cast<uint8_t*>(MemoryAllocate(bytes));
            reference = (AddEntry(block) << kUnitBits) + 1;
            return reinterpret_cast<NameRecord*>(block);
        }
        const uint32_t units = uint32_t((bytes + kStep - 1) / kStep);
        if (FreeBlock* block = freeLists_[units]) {
            freeLists_[units] = block->next;
            reference = block->reference;
            return reinterpret_cast<NameRecord*>(block);
        }
        if (pageUnitsUsed_ + units > kUnitsPerPage) {
            page_ = static_cast<uint8_t*>(MemoryAllocate(kUnitsPerPage * kStep));
            pageIndex_ = AddEntry(page_);
            pageUnitsUsed_ = 0;
        }
        reference = (pageIndex_ << kUnitBits) + pageUnitsUsed_ + 1;
        auto* block = reinterpret_cast<NameRecord*>(page_ + size_t(pageUnitsUsed_) * kStep);
        pageUnitsUsed_ += units;
        return block;
    }

    void Free(NameRecord* record, uint32_t reference, size_t bytes)
    {
        if (!kPoolRecords || bytes > kLargestBlock) {
            const uint32_t index = (reference - 1) >> kUnitBits;
            directory_[int(index)] = nullptr;
            freeEntries_.Add(index);
            MemoryFree(record);
            return;
        }
        const uint32_t units = uint32_t((bytes + kStep - 1) / kStep);
        freeLists_[units] = new (record) FreeBlock{freeLists_[units], reference};
    }

    NameRecord* At(uint32_t reference) const
    {
        const uint32_t index = reference - 1;
        return reinterpret_cast<NameRecord*>(directory_[int(index >> kUnitBits)] + size_t(index & kUnitMask) * kStep);
    }

private:
    struct FreeBlock {
        FreeBlock* next;
        uint32_t reference;
    };

    static constexpr size_t kStep = 16;
    static constexpr size_t kLargestBlock = 256;
    static constexpr uint32_t kUnitBits = 12;
    static constexpr uint32_t kUnitsPerPage = 1u << kUnitBits;  // 64 KB
    static constexpr uint32_t kUnitMask = kUnitsPerPage - 1;
    // The last entry's last unit plus 1 would not fit in 32 bits.
    static constexpr int kMaxEntries = (1 << (32 - kUnitBits)) - 1;

    uint32_t AddEntry(uint8_t* block)
    {
        if (!freeEntries_.IsEmpty()) {
            const uint32_t index = freeEntries_[freeEntries_.Count() - 1];
            freeEntries_.Resize(freeEntries_.Count() - 1);
            directory_[int(index)] = block;
            return index;
        }
        if (directory_.Count() == kMaxEntries) {
            // As for an exhausted heap: the names alone would need 64 GB, or a
            // million live names over 256 characters.
            std::fprintf(stderr, "NameString: the name table's directory of %d blocks is full\n", kMaxEntries);
            std::fflush(stderr);
            std::abort();
        }
        directory_.Add(block);
        return uint32_t(directory_.Count() - 1);
    }

    FreeBlock* freeLists_[kLargestBlock / kStep + 1] = {};
    DynArray<uint8_t*> directory_;
    DynArray<uint32_t> freeEntries_;  // directory entries of freed heap records
    uint8_t* page_ = nullptr;
    uint32_t pageIndex_ = 0;
    uint32_t pageUnitsUsed_ = kUnitsPerPage;
};

// A released record is not taken out of the table at once: it waits, with
// a count of 0, on a queue of dead records, and interning the same text
// again finds and revives it. Dead records leave the table, oldest first and
// a batch at a time, only when a new record needs the room the table would
// otherwise grow for (their blocks stay in the pool's pages either way). So
// a release touches only its own record, and the table's slots (a random
// place in a large table, a cache miss each) are visited by a batch with
// its loads in flight together instead of one miss per release under the
// lock. AddressSanitizer builds free every record at its release.
constexpr bool kDeferRemoval = kPoolRecords;
constexpr uint32_t kSweepBatch = 64;

// A first-in first-out ring of records, grown by doubling.
class RecordQueue {
public:
    uint32_t Count() const { return count_; }

    void Push(NameRecord* record)
    {
        if (count_ == capacity_)
            Grow();
        items_[(head_ + count_) & (capacity_ - 1)] = record;
        ++count_;
    }

    NameRecord* Pop()
    {
        NameRecord* record = items_[head_];
        head_ = (head_ + 1) & (capacity_ - 1);
        --count_;
        return record;
    }

private:
    void Grow()
    {
        const uint32_t capacity = capacity_ ? capacity_ * 2 : 256;
        auto** items = static_cast<NameRecord**>(MemoryAllocateArray(capacity, sizeof(NameRecord*)));
        for (uint32_t i = 0; i < count_; ++i)
            items[i] = items_[(head_ + i) & (capacity_ - 1)];
        MemoryFree(items_);
        items_ = items;
        capacity_ = capacity;
        head_ = 0;
    }

    NameRecord** items_ = nullptr;
    uint32_t capacity_ = 0;  // a power of two
    uint32_t head_ = 0;
    uint32_t count_ = 0;
};

// The table: an open-addressing hash set of record references (linear
// probing, at most half full, removal by shifting the following entries
// back), so interning and releasing cost the same at ten names and at ten
// thousand. The slots hold live records and dead ones still queued.
struct NameStringTable {
    struct Slot {
        uint32_t hash;
        uint32_t reference;  // 0: empty
    };

    std::mutex lock;
    RecordPool records;
    RecordQueue dead;  // records whose count fell to 0, oldest first
    Slot* slots = nullptr;
    uint32_t mask = 0;      // capacity - 1; capacity is a power of two
    uint32_t occupied = 0;  // slots holding a record, live or dead
    int liveCount = 0;
    size_t totalBytes = 0;  // of the live records

    // The slot holding (text, length), or the empty slot where it would go.
    Slot& Find(const char* text, size_t length, uint32_t hash)
    {
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (!slot.reference)
                return slot;
            if (slot.hash == hash) {
                const NameRecord* record = records.At(slot.reference);
                if (record->length == length && std::memcmp(record->characters, text, length) == 0)
                    return slot;
            }
        }
    }

    bool Full() const { return (occupied + 1) * 2 > (slots ? mask + 1 : 0); }

    void Grow()
    {
        const uint32_t capacity = slots ? (mask + 1) * 2 : 64;
        Slot* old = slots;
        const uint32_t oldCapacity = slots ? mask + 1 : 0;
        slots = static_cast<Slot*>(MemoryAllocateArray(capacity, sizeof(Slot)));
        std::memset(slots, 0, size_t(capacity) * sizeof(Slot));
        mask = capacity - 1;
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (!old[i].reference)
                continue;
            uint32_t at = old[i].hash & mask;
            while (slots[at].reference)
                at = (at + 1) & mask;
            slots[at] = old[i];
        }
        MemoryFree(old);
    }

    // Places a new record in the empty slot Find answered for it (null when
    // the table has no slots yet). A full table first drops dead records,
    // and grows only when none are left.
    void Insert(Slot* slot, uint32_t hash, uint32_t reference)
    {
        if (Full()) {
            while (Full() && dead.Count() > 0)
                Sweep();
            if (Full())
                Grow();
            slot = &slots[hash & mask];
            while (slot->reference)
                slot = &slots[(slot - slots + 1) & mask];
        }
        *slot = Slot{hash, reference};
        ++occupied;
    }

    // Finds the record's slot by its stored hash, then closes the gap: each
    // following entry of the run moves back when its home slot lies at or
    // before the hole. Answers the record's reference.
    uint32_t Remove(const NameRecord* record)
    {
        uint32_t hole = record->hash & mask;
        while (slots[hole].hash != record->hash || records.At(slots[hole].reference) != record)
            hole = (hole + 1) & mask;
        const uint32_t reference = slots[hole].reference;
        for (uint32_t next = (hole + 1) & mask; slots[next].reference; next = (next + 1) & mask) {
            const uint32_t home = slots[next].hash & mask;
            // Distance from home to next versus from hole to next, around the ring.
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots[hole] = slots[next];
                hole = next;
            }
        }
        slots[hole] = Slot{0, 0};
        --occupied;
        return reference;
    }

    void Destroy(NameRecord* record)
    {
        const uint32_t reference = Remove(record);
        records.Free(record, reference, RecordBytes(record->length));
    }

    // A record whose count fell to 0.
    void Died(NameRecord* record)
    {
        --liveCount;
        totalBytes -= record->length + kRecordOverhead;
        if (!kDeferRemoval) {
            Destroy(record);
            return;
        }
        if (!record->queued) {
            record->queued = 1;
            dead.Push(record);
        }
    }

    // Takes the oldest batch off the dead queue and removes those still
    // dead; a revived one only leaves the queue. The records' and then their
    // slots' cache lines are asked for the whole batch first.
    void Sweep()
    {
        NameRecord* batch[kSweepBatch];
        uint32_t size = 0;
        while (size < kSweepBatch && dead.Count() > 0) {
            batch[size] = dead.Pop();
            __builtin_prefetch(batch[size]);
            ++size;
        }
        uint32_t stillDead = 0;
        for (uint32_t i = 0; i < size; ++i) {
            NameRecord* record = batch[i];
            record->queued = 0;
            if (record->referenceCount == 0) {
                __builtin_prefetch(&slots[record->hash & mask]);
                batch[stillDead++] = record;
            }
        }
        for (uint32_t i = 0; i < stillDead; ++i)
            Destroy(batch[i]);
    }
};

NameStringTable& Table()
{
    // Built on first use and never destroyed, so handles in other static
    // objects can be released during exit in any order.
    static NameStringTable* table = new NameStringTable();
    return *table;
}

const char* Acquire(const char* text, size_t length)
{
    const uint32_t hash = HashText(text, length);
    NameStringTable& table = Table();
    std::lock_guard guard(table.lock);
    NameStringTable::Slot* slot = nullptr;
    if (table.slots) {
        slot = &table.Find(text, length, hash);
        if (slot->reference) {
            NameRecord* record = table.records.At(slot->reference);
            if (record->referenceCount++ == 0) {
                ++table.liveCount;
                table.totalBytes += length + kRecordOverhead;
            }
            return record->characters;
        }
    }
    uint32_t reference = 0;
    NameRecord* record = table.records.Allocate(RecordBytes(length), reference);
    record->hash = hash;
    record->referenceCount = 1;
    record->length = uint32_t(length);
    record->queued = 0;
    std::memcpy(record->characters, text, length);
    record->characters[length] = 0;
    ++table.liveCount;
    table.totalBytes += length + kRecordOverhead;
    table.Insert(slot, hash, reference);
    return record->characters;
}

// Drops one reference; the caller holds the table's lock.
void ReleaseLocked(NameStringTable& table, const char* text)
{
    NameRecord* record = RecordOf(text);
    if (--record->referenceCount == 0)
        table.Died(record);
}

}  // namespace

NameString::NameString(const char* text)
{
    Set(text);
}

NameString::NameString(const NameString& other)
{
    if (!other.text_)
        return;
    std::lock_guard guard(Table().lock);
    ++RecordOf(other.text_)->referenceCount;
    text_ = other.text_;
}

NameString& NameString::operator=(const NameString& other)
{
    if (text_ == other.text_)
        return *this;
    NameStringTable& table = Table();
    std::lock_guard guard(table.lock);
    if (other.text_)
        ++RecordOf(other.text_)->referenceCount;
    if (text_)
        ReleaseLocked(table, text_);
    text_ = other.text_;
    return *this;
}

NameString& NameString::operator=(NameString&& other) noexcept
{
    if (this != &other) {
        Release();
        text_ = other.text_;
        other.text_ = nullptr;
    }
    return *this;
}

void NameString::Set(const char* text)
{
    Set(text, text ? std::strlen(text) : 0);
}

void NameString::Set(const char* text, size_t length)
{
    if (!text || length == 0) {
        Release();
        return;
    }
    // Intern first: the new text may be the current one's characters.
    const char* interned = Acquire(text, length);
    Release();
    text_ = interned;
}

void NameString::Release()
{
    if (!text_)
        return;
    NameStringTable& table = Table();
    std::lock_guard guard(table.lock);
    ReleaseLocked(table, text_);
    text_ = nullptr;
}

uint32_t NameString::Length() const
{
    return text_ ? RecordOf(text_)->length : 0;
}

int NameString::CompareText(const NameString& a, const NameString& b)
{
    return std::strcmp(a.c_str(), b.c_str());
}

uint32_t NameString::ReferenceCount() const
{
    if (!text_)
        return 0;
    std::lock_guard guard(Table().lock);
    return RecordOf(text_)->referenceCount;
}

size_t NameString::TotalBytes()
{
    std::lock_guard guard(Table().lock);
    return Table().totalBytes;
}

int NameString::RecordCount()
{
    std::lock_guard guard(Table().lock);
    return Table().liveCount;
}

const NameString& NameString::Empty()
{
    static const NameString empty;
    return empty;
}

bool NameString::Write(FileWriter& writer) const
{
    const uint32_t length = Length();
    return writer.WriteValue(length) && writer.Write(text_, length);
}

bool NameString::Read(FileReader& reader)
{
    uint32_t length = 0;
    if (!reader.ReadValue(length))
        return false;
    if (length == 0) {
        Release();
        return true;
    }
    if (length > reader.GetRemaining())
        return false;
    // Names are short: most are read through a buffer on the stack.
    char local[256];
    char* characters = length <= sizeof(local) ? local : static_cast<char*>(MemoryAllocate(length));
    const bool ok = reader.Read(characters, length);
    if (ok)
        Set(characters, length);
    if (characters != local)
        MemoryFree(characters);
    return ok;
}
