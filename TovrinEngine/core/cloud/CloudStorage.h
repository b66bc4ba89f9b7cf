#pragma once
// Small binary records (the saved game, the profile sections) mirrored in the
// platform's key-value store so that they follow the player across devices.
// They keep no state of their own and run on the calling thread (the
// application thread).
//
// Compressed blob, the value stored under a key, little-endian:
//
//   offset  size  field
//   0       4     magic 0xF4E21EBB
//   4       4     uncompressed size in bytes (at most kMaxCloudBlobBytes)
//   8       rest  zlib stream (RFC 1950) of the data, level 9
//
// Uncompressed values (compress false) are the raw bytes.
//
// Profile sections are mirrored as a compressed blob whose data is the u32
// layout signature of the section's class followed by the section's payload
// (SetSectionForKey / GetSectionForKey).

#include <cstdint>

class EngineConfig;

inline constexpr uint32_t kCloudBlobMagic = 0xF4E21EBBu;
inline constexpr uint32_t kCloudBlobHeaderBytes = 8;
// The largest record a blob may claim to hold. The store keeps at most 1 MB
// per key, and a record of the game is far smaller than this even before
// compression; a claim above it is damage, and nothing is allocated for it.
inline constexpr uint32_t kMaxCloudBlobBytes = 16u * 1024u * 1024u;

// The settings whose "EnableCloud" IsCloudEnabled reads (the user settings,
// registered at start-up; null: cloud off).
void SetCloudSettings(const EngineConfig* settings);

// True when a key-value store is installed and "EnableCloud" is on.
bool IsCloudEnabled();

// Stores the bytes under the key (compressed when compress is true).
// False when nothing was stored (no store, compression or the store failed).
bool SetDataForKey(const char* key, const void* data, uint32_t size, bool compress);
// The value under the key: true with *data (engine allocator; the caller
// frees it) and *size. compressed: the value is a compressed blob, which is
// checked (magic, stated size within the limit and equal to what the stream
// inflates to) and inflated; otherwise the bytes as stored.
bool GetDataForKey(const char* key, void** data, uint32_t* size, bool compressed);
// The stored bytes as they are.
bool GetRawDataForKey(const char* key, void** data, uint32_t* size);

// A profile section's mirror: the layout signature, then the payload,
// compressed. GetSectionForKey answers the payload (engine allocator) only
// when the record holds at least the signature and the signature matches.
bool SetSectionForKey(const char* key, uint32_t layoutSignature, const void* payload, uint32_t size);
bool GetSectionForKey(const char* key, uint32_t layoutSignature, void** payload, uint32_t* size);
