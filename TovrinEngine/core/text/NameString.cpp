#include "core/text/NameString.h"

#include "core/base/Memory.h"
#include "core/containers/DynArray.h"
#include "core/files/FileReader.h"
#include "core/threads/SimpleCriticalSection.h"

#include <cstring>
#include <mutex>

namespace {

// One interned text: count, length, then the characters with a terminator.
// A handle points at the characters.
struct NameRecord {
    uint32_t referenceCount;
    uint32_t length;
    char characters[1];
};

constexpr size_t kRecordOverhead = 9;  // two u32 and the terminator

NameRecord* RecordOf(const char* text)
{
    return reinterpret_cast<NameRecord*>(const_cast<char*>(text) - offsetof(NameRecord, characters));
}

// The table: records sorted by text with a byte comparison.
struct NameStringTable {
    SimpleCriticalSection lock;
    DynArray<NameRecord*> records;
    size_t totalBytes = 0;
};

NameStringTable& Table()
{
    // Built on first use and never destroyed, so handles in other static
    // objects can be released during exit in any order.
    static NameStringTable* table = new NameStringTable();
    return *table;
}

// First position whose text compares greater than (text, length).
int UpperBound(const DynArray<NameRecord*>& records, const char* text, size_t length)
{
    int low = 0;
    int high = records.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        const NameRecord* record = records[middle];
        const size_t common = record->length < length ? record->length : length;
        int order = std::memcmp(record->characters, text, common);
        if (order == 0)
            order = record->length < length ? -1 : (record->length > length ? 1 : 0);
        if (order <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const char* Acquire(const char* text, size_t length)
{
    NameStringTable& table = Table();
    std::lock_guard guard(table.lock);
    const int position = UpperBound(table.records, text, length);
    if (position > 0) {
        NameRecord* previous = table.records[position - 1];
        if (previous->length == length && std::memcmp(previous->characters, text, length) == 0) {
            ++previous->referenceCount;
            return previous->characters;
        }
    }
    auto* record = static_cast<NameRecord*>(MemoryAllocate(length + kRecordOverhead));
    record->referenceCount = 1;
    record->length = uint32_t(length);
    std::memcpy(record->characters, text, length);
    record->characters[length] = 0;
    table.totalBytes += length + kRecordOverhead;
    table.records.Insert(position, record);
    return record->characters;
}

} // namespace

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
    for (int i = table.records.Count() - 1; i >= 0; --i)
        if (table.records[i] == record)
            table.records.RemoveAt(i);
    MemoryFree(record);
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
    return Table().records.Count();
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
    char* characters = static_cast<char*>(MemoryAllocate(length));
    const bool ok = reader.Read(characters, length);
    if (ok)
        Set(characters, length);
    MemoryFree(characters);
    return ok;
}
