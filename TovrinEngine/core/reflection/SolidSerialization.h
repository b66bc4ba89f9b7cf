#pragma once
// The solid form: one object's payload in a small header, the form of the
// settings files, the localisation file, profile sections and saved-game
// objects.
//
// | offset | field                                       | present                        |
// |--------|---------------------------------------------|--------------------------------|
// | 0      | u32 payload size N                          | always                         |
// | 4      | u32 layout signature of the object's class  | SERIALIZEFLAG_CHECKED and N > 0 |
// | 8      | u32 CRC-32 of the N payload bytes           | SERIALIZEFLAG_CHECKED and N > 0 |
// | 12 (4) | the payload, N bytes                        | N > 0                          |
//
// Header fields are little-endian and never swapped. A size of 0 is the
// 4-byte size alone, also when checked, and reads back as success with the
// object untouched (its hooks do not run).
//
// Reading checks the recorded size against the bytes the reader still holds
// before allocating, then the signature, then the CRC. Any rejection - cut
// file, wrong signature ("magic check error!!!"), wrong CRC ("CRC check
// error!!!"), or a payload that does not parse to exactly its size - leaves
// the object as it was.

#include <cstdint>

class FileReader;
class FileWriter;
class RTTIPropertiesBase;

// False when the bytes could not be written.
bool SolidSerializeToFileWriter(const RTTIPropertiesBase& object, FileWriter& writer, uint32_t flags);
bool SolidDeserializeFromFileReader(RTTIPropertiesBase& object, FileReader& reader, uint32_t flags);
