#pragma once
// PropertySnapshot: the bit-packed values of an entity's replicated
// properties, as an entity update carries them.
//
// Writing side (the authority): AddField appends one property's bits, each
// field starting on a fresh byte of the 256-byte data area, and keeps its
// width and the multiplayer id it refers to. Select then packs the fields of
// a changed-field mask back to back in index order, which is what travels.
//
// Reading side (a client): SetReceived keeps the received bit string as it
// is, and Read takes the fields one after another. Every read is bounded by
// the received length: a field that runs past it fails.
//
// At most kMaxFields fields and kMaxWireBits selected bits (the 11-bit length
// of the wire form): an add or a selection beyond them is refused. Any
// thread; the record is passed by value between threads.

#include <cstdint>

struct PropertySnapshot {
    static constexpr uint32_t kMaxFields = 51;
    static constexpr uint32_t kDataBytes = 256;
    static constexpr uint32_t kMaxWireBits = 2047;
    static constexpr uint16_t kNoReference = 2047;

    uint8_t data[kDataBytes] = {};
    uint8_t fieldBits[kMaxFields] = {};
    uint16_t fieldReference[kMaxFields] = {};
    uint32_t fieldCount = 0;
    uint32_t nextByte = 0;
    // Writing side: the bits of all fields; reading side: the received length.
    uint32_t totalBits = 0;
    uint32_t readBit = 0;

    // --- writing side ----------------------------------------------------------------------
    void Clear();
    // bitCount: 0 to 64. False (nothing added) beyond the field or byte limits.
    bool AddField(const void* bits, uint32_t bitCount, uint16_t reference);
    // The bits of the fields in the mask (fields past fieldCount count nothing).
    uint32_t SelectedBits(uint64_t mask) const;
    // The mask's fields packed back to back into out (kDataBytes); false when
    // the mask names a field past fieldCount or they exceed kMaxWireBits.
    bool Select(uint64_t mask, uint8_t* out, uint32_t& outBits) const;

    // --- reading side ----------------------------------------------------------------------
    // bitCount at most kMaxWireBits; longer is cut.
    void SetReceived(const uint8_t* bits, uint32_t bitCount);
    // The next bitCount bits (at most 64) into value's low bits; false past the end.
    bool Read(uint64_t& value, uint32_t bitCount);
    uint32_t BitsLeft() const { return totalBits - readBit; }
};
