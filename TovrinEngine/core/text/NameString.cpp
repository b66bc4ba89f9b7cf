#include "core/text/NameString.h"

#include "core/base/Memory.h"
#include "core/files/FileReader.h"
#include "core/threads/SimpleCriticalSection.h"

#include <cstring>
#include <mutex>

namespace {

// One interned text: its hash (so the table finds the record again without
// hashing the characters twice), count, length, then the characters with a
// terminator. A handle points at the characters.
struct NameRecord {
    uint32_t hash;
    uint32_t referenceCount;
    uint32_t length;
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

// Under AddressSanitizer every record is its own heap block, so that a handle
// used after its record was freed is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolRecords = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolRecords = false;
#else
constexpr bool kPoolRecords = true;
#endif
#else
constexpr bool kPoolRecords = true;
#endif

// Where records live: pages of 64 KB cut into blocks in steps of 16 bytes,
// one free list per block size, so a name costs no heap call and a freed
// record is reused by the next name of its size. Pages stay with the table
// (the most names ever held at once); records over 256 bytes go to the heap.
class RecordPool {
public:
    void* Allocate(size_t bytes)
    {
        if (!kPoolRecords || bytes > kLargestBlock)
            return MemoryAllocate(bytes);
        const size_t size = (bytes + kStep - 1) / kStep;
        if (void* block = freeLists_[size]) {
            freeLists_[size] = *static_cast<void**>(block);
            return block;
        }
        const size_t blockBytes = size * kStep;
        if (pageLeft_ < blockBytes) {
            auto* page = static_cast<uint8_t*>(MemoryAllocate(kPageBytes));
            *reinterpret_cast<void**>(page) = pages_;  // the pages stay reachable through the table
            pages_ = page;
            next_ = page + kStep;
            pageLeft_ = kPageBytes - kStep;
        }
        void* block = next_;
        next_ += blockBytes;
        pageLeft_ -= blockBytes;
        return block;
    }

    void Free(void* block, size_t bytes)
    {
        if (!kPoolRecords || bytes > kLargestBlock) {
            MemoryFree(block);
            return;
        }
        const size_t size = (bytes + kStep - 1) / kStep;
        *static_cast<void**>(block) = freeLists_[size];
        freeLists_[size] = block;
    }

private:
    static constexpr size_t kStep = 16;
    static constexpr size_t kLargestBlock = 256;
    static constexpr size_t kPageBytes = 65536;

    void* freeLists_[kLargestBlock / kStep + 1] = {};
    void* pages_ = nullptr;
    uint8_t* next_ = nullptr;
    size_t pageLeft_ = 0;
};

// The table: an open-addressing hash set of records (linear probing, at most
// half full, removal by shifting the following entries back), so interning
// and releasing cost the same at ten names and at ten thousand.
struct NameStringTable {
    struct Slot {
        uint32_t hash;
        NameRecord* record;  // null: empty
    };

    SimpleCriticalSection lock;
    RecordPool records;
    Slot* slots = nullptr;
    uint32_t mask = 0;  // capacity - 1; capacity is a power of two
    int count = 0;
    size_t totalBytes = 0;

    // The slot holding (text, length), or the empty slot where it would go.
    Slot& Find(const char* text, size_t length, uint32_t hash)
    {
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (!slot.record)
                return slot;
            if (slot.hash == hash && slot.record->length == length &&
                std::memcmp(slot.record->characters, text, length) == 0)
                return slot;
        }
    }

    void Grow()
    {
        const uint32_t capacity = slots ? (mask + 1) * 2 : 64;
        Slot* old = slots;
        const uint32_t oldCapacity = slots ? mask + 1 : 0;
        slots = static_cast<Slot*>(MemoryAllocateArray(capacity, sizeof(Slot)));
        std::memset(slots, 0, size_t(capacity) * sizeof(Slot));
        mask = capacity - 1;
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (!old[i].record)
                continue;
            uint32_t at = old[i].hash & mask;
            while (slots[at].record)
                at = (at + 1) & mask;
            slots[at] = old[i];
        }
        MemoryFree(old);
    }

    void Insert(NameRecord* record)
    {
        if (uint32_t(count + 1) * 2 > (slots ? mask + 1 : 0))
            Grow();
        uint32_t at = record->hash & mask;
        while (slots[at].record)
            at = (at + 1) & mask;
        slots[at] = Slot{record->hash, record};
        ++count;
    }

    // Finds the record by its stored hash and pointer, then closes the gap:
    // each following entry of the run moves back when its home slot lies at
    // or before the hole.
    void Remove(NameRecord* record)
    {
        uint32_t hole = record->hash & mask;
        while (slots[hole].record != record)
            hole = (hole + 1) & mask;
        for (uint32_t next = (hole + 1) & mask; slots[next].record; next = (next + 1) & mask) {
            const uint32_t home = slots[next].hash & mask;
            // Distance from home to next versus from hole to next, around the ring.
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots[hole] = slots[next];
                hole = next;
            }
        }
        slots[hole] = Slot{0, nullptr};
        --count;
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
    if (table.slots) {
        NameStringTable::Slot& slot = table.Find(text, length, hash);
        if (slot.record) {
            ++slot.record->referenceCount;
            return slot.record->characters;
        }
    }
    auto* record = static_cast<NameRecord*>(table.records.Allocate(RecordBytes(length)));
    record->hash = hash;
    record->referenceCount = 1;
    record->length = uint32_t(length);
    std::memcpy(record->characters, text, length);
    record->characters[length] = 0;
    table.totalBytes += length + kRecordOverhead;
    table.Insert(record);
    return record->characters;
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
    std::lock_guard guard(Table().lock);
    Release();
    if (other.text_) {
        ++RecordOf(other.text_)->referenceCount;
        text_ = other.text_;
    }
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
    NameRecord* record = RecordOf(text_);
    text_ = nullptr;
    if (--record->referenceCount != 0)
        return;
    table.totalBytes -= record->length + kRecordOverhead;
    table.Remove(record);
    table.records.Free(record, RecordBytes(record->length));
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
    return Table().count;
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
