// fuzz_seed_writer: writes the seed corpus of every fuzz target, one folder
// per target below the corpus root, with the engine's own writers (solid
// form, settings entry points, FWSF streams, shader definition writer,
// string collection builder, container builder, text records), and copies
// the files of the cooked data trees that a target reads (settings, string
// table, shader definitions, container indexes, ...).
//
//   fuzz_seed_writer CORPUS_ROOT [DATA_TREE ...]
//
// Seeds stay small (a few KB): the fuzzer mutates them, and small inputs
// run fast. Cooked files above kMaxCopiedBytes are skipped.

#include "common/AllKindsRecord.h"
#include "common/PacketBits.h"

#include "ContainerBuilder.h"
#include "SoundCooking.h"
#include "core/CoreClasses.h"
#include "core/animation/AnimationResource.h"
#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/base/Platform.h"
#include "core/cloud/CloudKeyValueStore.h"
#include "core/cloud/CloudStorage.h"
#include "core/config/GameConfig.h"
#include "core/config/ProjectConfig.h"
#include "core/config/UserSettings.h"
#include "core/files/CrcFileStreams.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/files/MemoryStreams.h"
#include "core/files/MovieFile.h"
#include "core/ids/Crc32.h"
#include "core/localisation/GameString.h"
#include "core/profiles/GamerProfile.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/reflection/SolidSerialization.h"
#include "core/resources/ResourceList.h"
#include "game/gameplay/Abilities.h"
#include "game/gameplay/CheckpointIO.h"
#include "game/gameplay/GameplayClasses.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/GameTriggers.h"
#include "game/mission/MissionClasses.h"
#include "game/path/VKTPathV2.h"
#include "game/profile/ProfileClasses.h"
#include "game/profile/iPhoneGamerProfile.h"
#include "game/regiment/Regiment.h"
#include "game/regiment/RegimentClasses.h"
#include "net/GamePacket.h"
#include "net/NetClasses.h"
#include "render/fonts/BinFont.h"
#include "render/scene/SceneLightmaps.h"
#include "render/shaders/ShaderDefinitionFile.h"
#include "render/shaders/ShaderDefinitions.h"
#include "render/textures/TextureFile.h"
#include "scene/SceneClasses.h"
#include "scene/TemplateRegistry.h"
#include "scene/WalkMap.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceAction.h"
#include "sequences/SequenceClasses.h"
#include "sequences/SequenceSystem.h"
#include "sequences/SequenceTrack.h"
#include "sound/SoundClasses.h"
#include "sound/SoundEntriesContainer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fills the corpus from two sources: objects built in code and written by the engine's
// serializers, and files picked from cooked data trees. A group function turns its objects into a
// byte string, often through SolidForm, Payload or a FileWriter on a memory stream, and hands it
// to WriteSeed. Groups that need real files use a dot folder below gRoot and remove it. main
// registers the classes before the first group runs, and the groups that borrow the cloud store,
// gAbilities or gSequenceSystem reset them at the end. This limit is a default that
// TargetOfCookedFile raises for two kinds.
constexpr uintmax_t kMaxCopiedBytes = 64 * 1024;

// Set once by main, as an absolute path, before the first seed is written; target folders and
// scratch folders are all built from it.
fs::path gRoot;
// Counts files really written. Seeds that were already up to date do not count, so a run without
// changes leaves it at 0.
int gWritten = 0;

// Copies raw memory into a string, zero bytes included. It also makes the 4-byte length prefixes,
// which are therefore in the host's byte order.
std::string Bytes(const void* data, size_t size)
{
    return std::string(static_cast<const char*>(data), size);
}

// Reads in blocks of 4096 bytes until fread returns 0. A file that cannot be opened gives an empty
// string, so the result alone does not tell a missing file from an empty one.
std::string ReadFile(const fs::path& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// True means the file holds these bytes, either because it already did or because they were
// written now. On a failed write it prints the path and returns false, and gWritten stays as it
// was.
bool WriteSeed(const std::string& target, const std::string& name, const std::string& bytes)
{
    const fs::path folder = gRoot / target;
    fs::create_directories(folder);
    const fs::path path = folder / name;
    // Unchanged seeds are not rewritten, so the corpus keeps its timestamps.
    if (fs::exists(path) && ReadFile(path) == bytes)
        return true;
    // Truncation drops the tail of a longer old seed.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "fuzz_seed_writer: cannot write %s\n", path.c_str());
        return false;
    }
    ++gWritten;
    return true;
}

// The bytes an object writes in the solid form.
std::string SolidForm(const RTTIPropertiesBase& object, uint32_t flags)
{
    // The bytes are copied out while the writer is still alive, and the stream is not touched
    // after that.
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    SolidSerializeToFileWriter(object, writer, flags);
    return Bytes(stream->GetData(), stream->GetLength());
}

// Serializes twice: a null buffer makes the call return the size, then the second call fills a
// string of that size. The object and the flags must be the same in both calls, or the buffer
// would not fit.
std::string Payload(const RTTIPropertiesBase& object, uint32_t flags)
{
    std::string bytes(object.SerializeToBuffer(nullptr, flags), '\0');
    object.SerializeToBuffer(reinterpret_cast<uint8_t*>(bytes.data()), flags);
    return bytes;
}

// Widens one byte to one unit, so "Menu/Play" gives 9 units. It does not decode UTF-8. The cast to
// unsigned char stops sign extension, which would turn the byte 0xE9 into 0xFFE9.
std::u16string Utf16(const char* text)
{
    std::u16string units;
    for (const char* c = text; *c; ++c)
        units.push_back(char16_t(static_cast<unsigned char>(*c)));
    return units;
}

// --- solid_form -------------------------------------------------------------------

void FillAllKinds(FuzzAllKinds& record)
{
    record.f = 1.5f;
    record.i = -7;
    record.u = 2;
    record.u16 = 0xBEEF;
    record.text.Set("text");
    // One unit above ASCII and one above Latin-1, so the text survives in neither narrow form.
    const std::u16string wide = u"wide \u00e9\u4e2d";
    record.wide.Set(wide.c_str());
    record.vector = Vector(1, 2, 3, 4);
    record.flag = true;
    record.name = "Name";
    record.character = 'c';
    record.byte = 200;
    // Bit 70 lies beyond the first 64 bits, so the set needs more than one machine word.
    record.bits.Set(70, true);
    record.numbers.Add(1);
    record.numbers.Add(0xFFFFFFFFu);
    record.floats.Add(0.25f);
    record.chars.Add('a');
    // A zero inside the character array: it is an element like any other and must not be taken for
    // the end of a string.
    record.chars.Add(0);
    record.texts.AddDefault().Set("first");
    // The second text stays as AddDefault made it, next to one that was set.
    record.texts.AddDefault();
    record.wides.AddDefault().Set(u"w");
    record.names.Add(NameString("listed"));
    record.guids.AddDefault();
    record.vectors.Add(Vector(0, 0, 1, 0));
    record.bools.Add(true);
    record.pair.first = 9;
    record.pair.second = "second";
    record.pairs.AddDefault().first = 3;
    record.node.value = 4;
    record.node.label.Set("node");
    record.nodes.AddDefault().label.Set("embedded");
    // The pointed-to node has a child of its own, so the pointer array leads two levels down.
    auto* pointed = new FuzzNode();
    pointed->value = 5;
    pointed->children.Add(new FuzzNode());
    record.nodePointers.Add(pointed);
    // A null among the pointers, so the written array also has to express a missing object.
    record.nodePointers.Add(nullptr);
    // The next two elements have unrelated classes, so a reader cannot learn an element's class
    // from the array's type.
    record.anything.Add(new FuzzNode());
    record.anything.Add(new GameConfig());
    record.positionCurve.AddKey(0, Vector(0, 0, 0, 0));
    record.positionCurve.AddKey(1024, Vector(1, 1, 1, 1));
    record.positionCurve.AddKey(2048, Vector(2, 0, 2, 0));
    // The loop's bounds 0 and 1024 are the positions of the first two keys; the key at 2048 lies
    // outside it.
    record.positionCurve.AddLoop(0, 1024, NameString("loop"));
    record.colourCurve.AddKey(512, HDRColor::WHITE);
    EnvelopeLoop& loop = record.loops.AddDefault();
    loop.Start = 1;
    loop.End = 2;
    loop.Name = "outer";
}

// Writes 14 seeds: a full and an untouched record in six modes each, then two bare payloads of the
// full record. The leading byte repeats the flags the record was serialized with, so the two must
// be changed together.
void WriteSolidFormSeeds()
{
    FuzzAllKinds empty;
    FuzzAllKinds full;
    FillAllKinds(full);
    // Byte 0: flags in bits 0-4, bit 7 = the rest is a payload that gets its header.
    const uint8_t modes[] = {0x00, 0x10, 0x01, 0x04, 0x08, 0x11};
    for (uint8_t mode : modes) {
        // The mode goes into the name as two hex digits, for example full-flags11 for 0x11, so no
        // two seeds of the loop share a file.
        char name[32];
        std::snprintf(name, sizeof(name), "full-flags%02x", mode);
        WriteSeed("solid_form", name, std::string(1, char(mode)) + SolidForm(full, mode));
        std::snprintf(name, sizeof(name), "empty-flags%02x", mode);
        WriteSeed("solid_form", name, std::string(1, char(mode)) + SolidForm(empty, mode));
    }
    // 0x90 is the payload bit 0x80 plus the flag 0x10 that Payload receives; the next seed has
    // 0x80 alone and flags 0.
    WriteSeed("solid_form", "payload-checked", std::string(1, char(0x90)) + Payload(full, 0x10));
    WriteSeed("solid_form", "payload-plain", std::string(1, char(0x80)) + Payload(full, 0));
}

// --- settings ---------------------------------------------------------------------------

void WriteSettingsSeeds()
{
    // SaveUserSettings writes into a folder and not into memory, so a scratch folder below the
    // corpus root holds its file until it is read back.
    const fs::path folder = gRoot / ".settings";
    fs::create_directories(folder);
    GameConfig defaults;
    GameConfig custom;
    custom.SetKeyBind(30, "quit");
    custom.SetKeyBind(10, "console");
    custom.SetControlPrimary(0, 2, 7);
    custom.SetControlSecondary(3, 0, 1);
    custom.SetTextLanguage(LANGUAGE_GERMAN);
    custom.SetMusicVolume(0.5f);
    // The array stores pointers, so the loop saves the two objects above and makes no copies of
    // them.
    const std::pair<const char*, GameConfig*> configs[] = {{"defaults", &defaults}, {"custom", &custom}};
    for (const auto& [name, config] : configs) {
        // The file exactly as the engine saves it.
        if (SaveUserSettings(*config, folder.c_str()))
            WriteSeed("user_settings", std::string("saved-") + name,
                      ReadFile(folder / (std::string(kUserSettingsName) + "." + kUserSettingsExtension)));
        // The payload alone: the target also reads each input as a payload.
        WriteSeed("user_settings", std::string("payload-") + name, Payload(*config, kUserSettingsFlags));
    }

    // The project settings get a single seed from here, with default values, and need no file on
    // disk.
    ProjectConfig project;
    WriteSeed("project_settings", "defaults", SolidForm(project, 0));
    // If it stayed, the scratch folder would sit among the target folders of the finished corpus.
    fs::remove_all(folder);
}

// --- resource lists ----------------------------------------------------------------------

void WriteResourceListSeeds()
{
    // One entry in each of the five lists, with different fields filled: the texture has a name
    // and flags, the sound a parameter and no name, the other three just a name.
    ResourceList list;
    ResourceEntry& texture = list.textures_.AddDefault();
    texture.name_ = "textures/UI/Panel";
    texture.flags_ = 2;
    list.shaders_.AddDefault().name_ = "FixedPipelineReplacement/00000000000000000000000000000000.vsh";
    list.templates_.AddDefault().name_ = "templates/Props/Crate";
    list.sounds_.AddDefault().parameter_ = 1;
    list.animations_.AddDefault().name_ = "Animations/Walk";
    WriteSeed("resource_list", "demo", SolidForm(list, 0));
    // A default list gives the smallest form, with no entry in any array.
    WriteSeed("resource_list", "empty", SolidForm(ResourceList(), 0));
}

// --- FWSF -----------------------------------------------------------------------------------

void WriteFwsfSeeds()
{
    // The checksum is added by a file stream, so each payload takes a round trip through a scratch
    // file.
    const fs::path folder = gRoot / ".fwsf";
    fs::create_directories(folder);
    // Nine digits, the usual check input for CRC routines, then 300 equal bytes, then a real
    // serialized record.
    const std::string payloads[] = {"123456789", std::string(300, 'x'), Payload(GameConfig(), 0)};
    int n = 0;
    for (const std::string& payload : payloads) {
        // Each round reuses this path, so the file must be read back before the next payload
        // replaces it.
        const fs::path path = folder / "SavedGame.bin";
        {
            // The inner scope ends the writer before ReadFile runs; until then the end of the file
            // may not be on disk.
            FileWriter writer(FileSystem::OpenOutputStream(path.c_str(), nullptr, nullptr, FILEFLAG_CRC));
            writer.Write(payload.data(), uint32_t(payload.size()));
        }
        WriteSeed("fwsf", "saved-" + std::to_string(n), ReadFile(path));
        // The same bytes without the stream's framing, so each saved file has a plain twin with
        // the same number.
        WriteSeed("fwsf", "payload-" + std::to_string(n), payload);
        ++n;
    }
    fs::remove_all(folder);
}

// --- string table ----------------------------------------------------------------------------

void WriteStringTableSeeds()
{
    DynArray<GameString> strings;
    // Two of the four ids share the prefix "Menu/", so the collection holds neighbours that differ
    // late in the id.
    const char* const ids[] = {"Menu/Play", "Menu/Quit", "HQ/Buy", "Hints/First"};
    for (const char* id : ids) {
        GameString& string = strings.AddDefault();
        string.id_ = id;
        string.speaker_ = 2;
        // The English text is simply the id itself. The Polish one has letters outside ASCII and a
        // line break.
        const std::u16string english = Utf16(id);
        string.SetText(LANGUAGE_ENGLISH, english.c_str());
        string.SetText(LANGUAGE_POLISH, u"\u0141\u00f3d\u017a\nline two");
    }
    CompiledGameStringCollection collection;
    // No "built" seed is written when the collection cannot be built; the empty one follows in
    // either case.
    if (collection.Build(strings))
        WriteSeed("string_table", "built", SolidForm(collection, 0));
    WriteSeed("string_table", "empty", SolidForm(CompiledGameStringCollection(), 0));
}

// --- shader definitions ----------------------------------------------------------------------

void WriteShaderDefinitionSeeds()
{
    // The array holds raw pointers to families made with new, and this function deletes them at
    // its end.
    DynArray<ShaderFamily*> families;
    auto* font = new ShaderFamily();
    font->SetName("Font");
    font->EditOptions().AddDefault().Set("OUTLINES", false, true);
    auto* fixed = new ShaderFamily();
    fixed->SetName("FixedPipelineReplacement");
    // The last argument names TEXTURE, an option that is added to the same family further down.
    fixed->EditOptions().AddDefault().Set("ALPHA_ONLY_TEXTURE", false, true, nullptr, "TEXTURE");
    fixed->EditOptions().AddDefault().Set("DENORMALIZATION", true, false);
    fixed->EditOptions().AddDefault().Set("HARDWARE_DEPTH", true, true);
    fixed->EditOptions().AddDefault().Set("SKINNING", true, false, "TEXTURE");
    fixed->EditOptions().AddDefault().Set("TEXTURE", true, true);
    families.Add(font);
    families.Add(fixed);
    // Sorting comes first because both the stamp and the written file are made from this list;
    // sorting later would leave them based on another order.
    SortShaderDefinitions(families);
    auto* stream = new MemoryOutputStream();
    {
        FileWriter writer(stream);
        // The stamp is computed from the very list that is written with it, so the two belong
        // together.
        if (WriteShaderDefinitions(writer, ComputeShaderDefinitionStamp(families), families))
            WriteSeed("shader_definitions", "two-families", Bytes(stream->GetData(), stream->GetLength()));
    }
    // The families are deleted last, since the stamp and the writer read them through the array.
    for (ShaderFamily* family : families)
        delete family;
}

// --- text records ------------------------------------------------------------------------------

void WriteTextRecordSeeds()
{
    struct Sample {
        const char* name;
        std::u16string text;
    };
    // Lengths run from 0 to 127 units, with one text in plain ASCII and one that mixes Chinese
    // characters with ASCII.
    const Sample samples[] = {{"empty", u""},
                              {"narrow", u"Player 1"},
                              {"wide", u"\u4e2d\u6587 name"},
                              {"longest", std::u16string(127, u'x')}};
    for (const Sample& sample : samples) {
        UnicodeTextRecord record;
        // The length is passed along, so no terminator is needed and the empty text works with a
        // length of 0. char16_t and uint16_t have the same width, which the cast relies on.
        record.Set(reinterpret_cast<const uint16_t*>(sample.text.data()), int(sample.text.size()));
        // Four different bytes, so a mix-up in byte order would show.
        record.value = 0x01020304u;
        PacketBitWriter writer;
        WriteTextRecord(record, writer);
        WriteSeed("text_record", sample.name, Bytes(writer.Bytes().data(), writer.Bytes().size()));
    }
}

// Game packets as the multiplayer engine's send pass builds them, with the
// same item writers: an empty keep-alive packet, one with every item kind, and
// the packets of a pass that overflows into three.
void WriteGamePacketSeeds()
{
    // Finish fills the fixed packet buffer and returns how much of it is used; the seed takes that
    // part and not the whole buffer. Header, id and part count have to be set before this call.
    auto seed = [](const char* name, PacketWriter& writer) {
        uint8_t packet[netbits::kPacketBytes];
        const uint32_t size = writer.Finish(packet);
        WriteSeed("game_packet", name, Bytes(packet, size));
    };
    // Header, id and part count with no item at all.
    PacketWriter empty;
    empty.SetHeader(66666, 0, 0);
    empty.SetPacketId(1);
    empty.SetPartCount(1);
    seed("empty", empty);

    PacketWriter all;
    all.SetHeader(1333320, 12, 3);
    all.SetPacketId(77);
    all.SetPartCount(1);
    const uint8_t guid[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};
    // The template entry gets index 1, and the entity created below refers to it by templateIndex
    // 1, so the entry is written first.
    all.WriteTemplateEntry(1, guid);
    EntityUpdateItem created;
    created.id = 12;
    created.flags = EntityUpdateItem::FLAG_CREATE | EntityUpdateItem::FLAG_STATE;
    created.templateIndex = 1;
    created.creationVersion = 1;
    // The three lowest bits are set.
    created.changedMask = 0x7;
    // The three named parts add up to 32 + 16 + 10 = 58 bits, which leaves 10 for the rest.
    created.snapshotBits = 68;  // position (32), height (16) and rotation (10) and some
    for (uint8_t& byte : created.snapshot)
        byte = 0x5A;
    // 68 bits are 8 whole bytes and 4 bits, so just the low half of the ninth byte counts.
    // Clearing the other half turns 0x5A into 0x0A and leaves no stray bits after the end.
    created.snapshot[8] &= 0x0F;
    WriteEntityUpdateItem(all, created);
    EntityUpdateItem destroyed;
    // A destroyed entity sets nothing but its id and the flag, unlike the created one above.
    destroyed.id = 3;
    destroyed.flags = EntityUpdateItem::FLAG_DESTROY;
    WriteEntityUpdateItem(all, destroyed);
    // The acknowledged ids 76 and 75 are the two before this packet's own id 77.
    all.WriteAck(76);
    all.WriteAck(75);
    // One call with one argument of each kind that is added here. Its entity id 12 is the entity
    // created earlier in the same packet.
    NetMessage call;
    call.SetMethodId(4);
    call.AddNil();
    call.AddByte(1);
    call.AddInt(-7);
    call.AddEntityId(12);
    call.AddVector(Vector(1.0f, 2.0f, 3.0f, 1.0f));
    call.AddBytes("fire", 4);
    WriteCallItem(all, 13, call);
    // The opposite extreme: sequence number 0 and a message with neither method nor arguments.
    WriteCallItem(all, 0, NetMessage());
    UnicodeTextRecord text;
    // This text comes from plain bytes, the next from two units beyond Latin-1, so both widths are
    // present.
    text.SetFromBytes("gg");
    text.value = 4;
    WriteTextItem(all, text);
    UnicodeTextRecord wide;
    const uint16_t units[] = {0x4e2d, 0x6587};
    wide.Set(units, 2);
    wide.value = 5;
    WriteTextItem(all, wide);
    seed("all_items", all);

    // Twelve calls with 200 bytes of data each are more than a packet takes, so the pass is cut
    // into parts. Full packets get the ids from 300 upwards.
    PacketWriter pass;
    pass.SetHeader(2000000, 40, 0);
    uint16_t id = 300;
    int part = 0;
    NetMessage big;
    big.SetMethodId(9);
    const std::string chunk(200, 'z');
    big.AddBytes(chunk.data(), uint32_t(chunk.size()));
    for (uint32_t sequence = 1; sequence <= 12; ++sequence) {
        // The state is saved before each item, because an overflow shows only after the item has
        // been written.
        pass.SaveState();
        WriteCallItem(pass, sequence, big);
        if (pass.Overflowed()) {
            // Takes the item that did not fit back out, so the packet closes with whole items
            // only.
            pass.RestoreState();
            pass.SetPacketId(id++);
            const std::string name = "pass_part" + std::to_string(part++);
            seed(name.c_str(), pass);
            pass.ResetSections();
            // The rejected item is written again as the first one of the next packet; without this
            // its sequence number would be missing from the pass.
            WriteCallItem(pass, sequence, big);
        }
    }
    // The last packet takes the next free id and is the one that states the part count, which is
    // known only now: after two closed packets part is 2 and the count 3.
    pass.SetPacketId(id);
    pass.SetPartCount(uint8_t(part + 1));
    seed("pass_last", pass);
}

// --- containers ----------------------------------------------------------------------------------

void WriteContainerSeeds()
{
    // The builder works on a folder of real files, so the input tree, the data file and the index
    // all live in a scratch folder.
    const fs::path folder = gRoot / ".containers";
    // create_directories also makes the parents, so this call covers "files" itself as well as the
    // subfolder the second entry needs.
    fs::create_directories(folder / "files/Shaders");
    // An empty file, a tiny one, one of 40004 bytes and one of 70000. With blocks of 32768 bytes
    // the third spans two blocks and the last spans three.
    const std::pair<const char*, std::string> files[] = {
        {"Project.ConfigBin", "tiny"},
        {"Shaders/Shaders.DefBin", std::string(40000, 'a') + "tail"},  // crosses a 32 KB block
        {"Empty.txt", ""},
        {"L01n.bin", std::string(70000, 'z')},
    };
    for (const auto& [name, bytes] : files) {
        // The stream closes at the end of each round, so all files are complete before a builder
        // reads them.
        std::ofstream file(folder / "files" / name, std::ios::binary);
        file << bytes;
    }
    // The same tree is packed twice, uncompressed and compressed, and gives one index seed and one
    // data seed per round.
    for (const bool compress : {false, true}) {
        ContainerBuilder::Options options;
        options.compress = compress;
        // A constant, so the seed value does not differ between runs.
        options.seed = 17;
        ContainerBuilder builder(options);
        builder.AddFolder((folder / "files").string());
        const fs::path dat = folder / "seed.dat";
        std::string error;
        // A failed build costs just this variant: the message is printed and the loop goes on to
        // the other one.
        if (!builder.Build(dat.string(), error)) {
            std::fprintf(stderr, "fuzz_seed_writer: %s\n", error.c_str());
            continue;
        }
        // The index is read from seed.idx beside the data file. Both names are reused in the
        // second round, so the two files are read before that.
        const std::string index = ReadFile(folder / "seed.idx");
        const std::string data = ReadFile(dat);
        const std::string name = compress ? "gzip" : "stored";
        WriteSeed("container_index", name, index);
        const uint32_t length = uint32_t(index.size());
        // The data target needs both files in one input, so the index length goes first and marks
        // where the index ends and the data begins.
        WriteSeed("container_data", name, Bytes(&length, 4) + index + data);
    }
    fs::remove_all(folder);
}

// --- textures and fonts -------------------------------------------------------------------------

void WriteCloudMapSeeds()
{
    const float rectangle[4] = {-100.0f, -80.0f, 100.0f, 120.0f};
    // Three sizes, from a single texel per side to 16.
    for (const uint32_t size : {1u, 4u, 16u}) {
        // CloudMapBytes gives the buffer length for the size, so the writer never reads past the
        // texels handed to it.
        const std::string texels(size_t(SceneLightmaps::CloudMapBytes(size)), '\x80');
        auto* stream = new MemoryOutputStream();
        FileWriter writer(stream);
        if (SceneLightmaps::WriteCloudMap(writer, size, rectangle, reinterpret_cast<const uint8_t*>(texels.data())))
            WriteSeed("cloud_map", "map-" + std::to_string(size), Bytes(stream->GetData(), stream->GetLength()));
    }
}

void WriteTextureSeeds()
{
    struct Sample {
        const char* name;
        uint32_t width;
        uint32_t height;
        bool cube;
        uint32_t format;
        uint8_t flags;
    };
    const Sample samples[] = {{"rgba-8x8", 8, 8, false, TEXTUREFORMAT_A8R8G8B8, TEXTUREFILE_DROPPABLE},
                              {"l8-16x4", 16, 4, false, TEXTUREFORMAT_L8, TEXTUREFILE_CLAMP_U},
                              {"cube-4", 4, 4, true, TEXTUREFORMAT_R5G6B5, TEXTUREFILE_CLAMP_V},
                              {"pvrtc4-8x8", 8, 8, false, TEXTUREFORMAT_PVRTC4, 0}};
    for (const Sample& sample : samples) {
        // The record works out the layout for the sample. When it refuses a combination of size
        // and format, that sample is skipped and the others are still written.
        TextureImageRecord image;
        if (!MakeTextureImageRecord(sample.width, sample.height, sample.cube, sample.format, 0, image))
            continue;
        // The buffer length comes from the record and not from width times height, so the cube map
        // and the compressed format also get the amount of data the record expects.
        const std::string texels(size_t(image.GetTotalBytes()), '\x5a');
        auto* stream = new MemoryOutputStream();
        FileWriter writer(stream);
        if (WriteTextureFile(writer, image, sample.flags, texels.data(), texels.size()))
            WriteSeed("texture", sample.name, Bytes(stream->GetData(), stream->GetLength()));
    }
}

// A font file in the BinFont layout: one page, a few glyphs.
std::string MakeBinFont(bool outlined, uint32_t pageHeight)
{
    // The fields are appended in file order: magic, version, outline byte, page count, page
    // height, page pixels, glyph count, glyphs and one closing value. There are no tags, so order
    // and width are all a reader has to go by.
    std::string bytes;
    auto u32 = [&bytes](uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    u32(BinFont::kMagic);
    u32(BinFont::kVersion);
    bytes.push_back(outlined ? 1 : 0);
    u32(1);
    u32(pageHeight);
    // An outlined font has 2 bytes per pixel and a plain one has 1, so the page doubles in size
    // while the rest of the file stays equally long.
    bytes.append(size_t(BinFont::kPageWidth) * pageHeight * (outlined ? 2 : 1), '\x7f');
    // The array is copied into the file as it lies in memory, so the layout of BinFontGlyph is the
    // file's layout. The characters are listed in ascending order, from the space to 0x4e2d.
    const BinFontGlyph glyphs[] = {{' ', 0, 0, 0, 4, 0, 0, 0, 0},
                                   {'A', 0, 0, 1, 6, 0, 6, 0, 7},
                                   {'b', 0, -1, 0, 5, 6, 11, 0, 8},
                                   {0x4e2d, 0, 0, 0, 8, 11, 19, 0, uint16_t(pageHeight)}};
    // The count is taken from the array, so a glyph can be added above without a change here.
    u32(uint32_t(sizeof(glyphs) / sizeof(glyphs[0])));
    bytes.append(reinterpret_cast<const char*>(glyphs), sizeof(glyphs));
    u32(pageHeight + 2);
    return bytes;
}

// Both fonts have the same glyphs and the same page height of 8; they differ in the outline byte
// and the pixel data.
void WriteFontSeeds()
{
    WriteSeed("binfont", "plain", MakeBinFont(false, 8));
    WriteSeed("binfont", "outlined", MakeBinFont(true, 8));
}

// --- animations ----------------------------------------------------------------------------------

void WriteAnimationSeeds()
{
    // Two channels with three keys per kind at the times 0, 0.5 and 1. Rotation and translation
    // change from key to key, so the encoder has real movement to store.
    DynArray<AnimationSourceChannel> channels;
    const char* const names[] = {"Root", "Turret"};
    for (int c = 0; c < 2; ++c) {
        AnimationSourceChannel& channel = channels.AddDefault();
        channel.name = names[c];
        for (int k = 0; k < 3; ++k) {
            AnimationSourceKey key;
            key.time = float(k) / 2.0f;
            key.value = Vector(0, 0, float(k) * 0.3f, 1);
            channel.keys[ANIMATIONKEY_ROTATION].Add(key);
            // The same key object serves both kinds: the time stays and the value is replaced for
            // the translation.
            key.value = Vector(float(k), float(c), 0, 0);
            channel.keys[ANIMATIONKEY_TRANSLATION].Add(key);
        }
    }
    AnimationData animation;
    // When the encoder refuses the channels there is nothing to write and no animation seed is
    // made.
    if (!EncodeAnimation(channels, animation))
        return;
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    if (animation.Write(writer))
        WriteSeed("animation", "two-channels", Bytes(stream->GetData(), stream->GetLength()));
}

// --- profiles and cloud blobs ----------------------------------------------------------------------

class SeedSection : public GamerProfile {
public:
    // Fixes the file name and the two constants, so two copies written through it differ just in
    // stamp and payload.
    bool Write(uint32_t stamp, const std::string& payload)
    {
        return WriteFile("", "progress", 0xFD1492A8u, 0x1234ABCDu, stamp, payload.data(), uint32_t(payload.size()));
    }

protected:
    // Left empty because this section is only ever written here.
    void Setup() override {}
    void Retrieve() override {}
};

void WriteProfileSeeds()
{
    const fs::path folder = gRoot / ".profile";
    fs::create_directories(folder);
    // Old mounts are dropped first, so that "project" can only lead to the scratch folder while
    // the section is written.
    FileSystem::UnmountAll();
    FileSystem::MountDirectory("project", folder.c_str());
    SeedSection section;
    std::string copies[2];
    const std::string payloads[2] = {"progress of an older store", Payload(GameConfig(), 0)};
    // Both rounds write the same file, with stamps 1 and 2, so the first copy must be read before
    // the second replaces it.
    for (int i = 0; i < 2; ++i) {
        if (section.Write(uint32_t(i + 1), payloads[i]))
            copies[i] = ReadFile(folder / "progress");
    }
    // The mount is taken away before its folder is deleted.
    FileSystem::UnmountAll();
    fs::remove_all(folder);
    // Input: u32 size of the first copy, the first copy, the second copy.
    auto pair = [](const std::string& first, const std::string& second) {
        // The size of the first copy marks the border; the second copy is whatever follows it and
        // needs no length.
        const uint32_t size = uint32_t(first.size());
        return Bytes(&size, 4) + first + second;
    };
    // The second copy has the higher stamp, so these two seeds hold the same pair in both orders.
    // The third seed has one copy and nothing after it.
    WriteSeed("profile_section", "newer-second", pair(copies[0], copies[1]));
    WriteSeed("profile_section", "newer-first", pair(copies[1], copies[0]));
    WriteSeed("profile_section", "one-copy", pair(copies[1], ""));
}

// Keeps a single value in memory and ignores the key, so after a successful store call the value
// is exactly the blob the cloud code made. The next store replaces it, so callers copy it into a
// seed first.
class SeedStore : public CloudKeyValueStore {
public:
    bool SetData(const char*, const void* bytes, uint32_t size) override
    {
        value.assign(static_cast<const char*>(bytes), size);
        return true;
    }
    void* CopyData(const char*, uint32_t* size) override
    {
        // The caller receives a fresh buffer. The extra byte keeps the request above zero for an
        // empty value, and the size reported below leaves it out.
        void* copy = MemoryAllocate(value.size() + 1);
        std::memcpy(copy, value.data(), value.size());
        *size = uint32_t(value.size());
        return copy;
    }
    // A removed value becomes empty and not absent: CopyData then returns a buffer with size 0 and
    // not null.
    void RemoveObject(const char*) override { value.clear(); }
    bool Synchronize() override { return true; }
    std::string value;
};

// Installs a local store and local settings behind the cloud functions, lets those functions
// encode the data and picks the result out of the store.
void WriteCloudSeeds()
{
    SeedStore store;
    GameConfig settings;
    SetCloudKeyValueStore(&store);
    SetCloudSettings(&settings);
    const std::string record = Payload(settings, 0);
    if (SetDataForKey("SavedGame", record.data(), uint32_t(record.size()), true))
        WriteSeed("cloud_blob", "compressed-settings", store.value);
    // 5000 equal bytes shrink to very little, so this blob has a large gap between stored and
    // unpacked size.
    const std::string repeated(5000, 'r');
    if (SetDataForKey("SavedGame", repeated.data(), uint32_t(repeated.size()), true))
        WriteSeed("cloud_blob", "compressed-repeated", store.value);
    if (SetSectionForKey("progress", 0x01020304u, record.data(), uint32_t(record.size())))
        WriteSeed("cloud_blob", "section", store.value);
    // The bare record, which has not passed through the cloud functions, next to the encoded forms
    // of the same bytes.
    WriteSeed("cloud_blob", "raw", record);
    // Both globals point at local objects, so they must be cleared before the function returns or
    // they would dangle.
    SetCloudSettings(nullptr);
    SetCloudKeyValueStore(nullptr);
}

// --- the saved game's cloud copy (saved_game: the fuzzer's version 0x5A5A1234) -------------------------

void WriteSavedGameSeeds()
{
    SeedStore store;
    GameConfig settings;
    SetCloudKeyValueStore(&store);
    SetCloudSettings(&settings);
    // Appends a word in the host's byte order.
    auto word = [](std::string& bytes, uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    // The shortest save: the version and a zero, 8 bytes in all.
    std::string none;
    word(none, 0x5A5A1234u);
    word(none, 0);
    std::string start;
    word(start, 0x5A5A1234u);
    word(start, 1);
    // The length of the name that follows: "DemoMission" has 11 characters, and no terminator is
    // written.
    word(start, 11);
    start += "DemoMission";
    word(start, 4);
    word(start, 0);
    std::string checkpoint = start;
    // Offset 4 is the low byte of the second word on a little-endian host, so this turns the word
    // from 1 into 2 and leaves the version before it alone.
    checkpoint[4] = 2;
    // 24 more bytes follow the level-start fields, which makes 31 + 24 = 55 bytes.
    checkpoint += std::string(24, '\x01');
    const std::pair<const char*, const std::string*> saves[] = {
        {"nothing-saved", &none}, {"level-start", &start}, {"checkpoint", &checkpoint}};
    // The saves pass through the cloud functions, so the seeds hold the encoded blob and not the
    // plain bytes built above.
    for (const auto& [name, bytes] : saves)
        if (SetDataForKey("SavedGame", bytes->data(), uint32_t(bytes->size()), true))
            WriteSeed("saved_game", name, store.value);
    // The store and the settings are locals, so the globals must let go of them here.
    SetCloudSettings(nullptr);
    SetCloudKeyValueStore(nullptr);
}

// --- the profile list file (profile_list) ----------------------------------------------------------------

void WriteProfileListSeeds()
{
    auto word = [](std::string& bytes, uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    std::string empty;
    // A count of zero and nothing after it, not even the closing word that the list with names
    // has.
    word(empty, 0);
    WriteSeed("profile_list", "empty", empty);
    std::string two;
    // The count, then a length before each name: "iPhoneDefUser" has 13 characters and "Anna" 4.
    // With the closing word the file has 33 bytes.
    word(two, 2);
    word(two, 13);
    two += "iPhoneDefUser";
    word(two, 4);
    two += "Anna";
    word(two, 1);
    WriteSeed("profile_list", "two-names", two);
}

// --- the intro video's movie header ---------------------------------------------------------------

void WriteMovieSeeds()
{
    WriteSeed("movie_header", "intro", WriteMovieHeaderFile(2.5));
    WriteSeed("movie_header", "empty-movie", WriteMovieHeaderFile(0.0));
    // A version 1 header (64-bit times) after a free box.
    std::string v1 = std::string("\0\0\0\x08free", 8);
    // Four bytes of version and flags. Version 1 selects the wide time fields that follow.
    std::string header(4, '\0');
    header[0] = 1;
    header += std::string(16, '\0');                   // creation and modification times
    header += std::string("\0\0\x03\xe8", 4);          // time scale 1000
    header += std::string("\0\0\0\0\0\0\x07\xd0", 8);  // duration 2000
    // Zeros fill the fields after the duration. The duration of 2000 at 1000 units a second stands
    // for 2 seconds.
    header += std::string(80, '\0');
    // A box length includes its own 8 bytes of length and type. The header has 4 + 16 + 4 + 8 + 80
    // = 112 bytes, so the inner box is 120 and the outer one 128 bytes long.
    const uint32_t mvhd = uint32_t(8 + header.size());
    const uint32_t moov = 8 + mvhd;
    // Movie boxes store numbers with the highest byte first: 120 becomes 00 00 00 78.
    auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    v1 += be(moov) + "moov" + be(mvhd) + "mvhd" + header;
    WriteSeed("movie_header", "version-1", v1);
}

// --- sounds -------------------------------------------------------------------------------------------

// The sound decoders' targets take the size of their reads first.
std::string SoundDecodeSeed(uint32_t request, const std::string& file)
{
    // Used for the wave seeds made here and for the cooked sounds, so both kinds start with the
    // same 4-byte word.
    return Bytes(&request, 4) + file;
}

// The unit factory's checkpoint section: an empty factory's, and one with a
// switch, a tracked entity and a decoy written record by record with the
// checkpoint's own writers.
void WriteFactoryCheckpointSeeds()
{
    {
        auto* stream = new MemoryOutputStream();
        FileWriter writer(stream);
        UnitFactory().SaveState(writer);
        // The bytes are copied before Discard; the stream is not read after it.
        WriteSeed("factory_checkpoint", "empty", Bytes(stream->GetData(), stream->GetLength()));
        writer.Discard();
    }
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    // From here on the values follow one another without tags, so their order and their widths are
    // the format. Changing a type here, such as uint8_t to uint32_t, shifts all that follows.
    writer.WriteValue(uint32_t(1));
    writer.WriteValue(uint8_t(1));
    WriteCheckpointString(writer, "SceneFire");
    writer.WriteValue(uint8_t(0));
    writer.WriteValue(uint32_t(1));
    const uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    writer.Write(guid, sizeof(guid));
    // The matrix is written as it lies in memory, with the length taken from its type.
    const Matrix location = Matrix::ONE;
    writer.Write(&location, sizeof(location));
    writer.WriteValue(uint8_t(1));
    writer.WriteValue(uint8_t(0));
    WriteCheckpointString(writer, "Spin");
    writer.WriteValue(1.5f);
    writer.WriteValue(uint32_t(1));
    WriteCheckpointString(writer, "Truck");
    LocalDecoy decoy;
    decoy.SetActive(true);
    decoy.SetHP(40.0f);
    // The decoy is written with the skip-identity flag, while the decoy's unit in the abilities
    // section is written with flags 0.
    SolidSerializeToFileWriter(decoy, writer, SERIALIZEFLAG_SKIP_IDENTITY);
    WriteSeed("factory_checkpoint", "switch-tracked-decoy", Bytes(stream->GetData(), stream->GetLength()));
    writer.Discard();
}

// The abilities' checkpoint section: none; a smoke, a repair and an
// airstrike placed; a DAMPER field with two markers and an artillery strike
// counting down with two rays, written record by record with the
// checkpoint's own writers; a decoy with its unit's properties.
void WriteAbilitiesCheckpointSeeds()
{
    // Saves the global abilities as they are at the moment of the call, so the seeds depend on
    // what was placed before.
    auto save = [](const char* name) {
        auto* stream = new MemoryOutputStream();
        FileWriter writer(stream);
        gAbilities.SaveState(writer);
        WriteSeed("abilities_checkpoint", name, Bytes(stream->GetData(), stream->GetLength()));
        writer.Discard();
    };
    // Comes before the first Place call, which is what makes this seed the empty one.
    save("empty");
    gAbilities.Place(ABILITY_SMOKE, Vector(1, 0, 2, 1), false, nullptr);
    gAbilities.Place(ABILITY_REPAIR, Vector(-3, 0, 4, 1), false, nullptr);
    gAbilities.Place(ABILITY_AIRSTRIKE, Vector(5, 0, -5, 1), false, nullptr);
    save("smoke-repair-airstrike");
    // Empties the global again, so the three abilities do not outlive their seed.
    gAbilities.Clear();

    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    // The number of records that follow: the field, the strike and the decoy.
    writer.WriteValue(uint32_t(3));
    // A DAMPER field: two markers, one tapped.
    writer.WriteValue(uint32_t(ABILITY_DAMPER));
    writer.WriteValue(Vector(0, 0, 0, 1));
    writer.WriteValue(uint32_t(2));
    // The markers are written in the order 1, 0, so a reader cannot take the position in the list
    // for the number.
    for (uint32_t number : {1u, 0u}) {
        writer.WriteValue(number);
        // Marker 0 gets the tapped byte 1 and marker 1 gets 0. That is one tapped marker, which
        // agrees with the clicked count of 1 written after the loop.
        writer.WriteValue(uint8_t(number == 0 ? 1 : 0));
        writer.WriteValue(Vector(float(number) * 7.0f, 0, 7, 1));
    }
    for (uint32_t value : {1u, 1u})
        writer.WriteValue(value);  // clicked count, state
    writer.WriteValue(20.0f);      // timeout
    writer.WriteValue(uint32_t(0));
    writer.WriteValue(-1.5f);
    writer.WriteValue(0.0f);
    writer.WriteValue(uint32_t(0));
    // An artillery strike counting down with two rays.
    writer.WriteValue(uint32_t(ABILITY_ARTILLERY));
    writer.WriteValue(Vector(10, 0, 10, 1));
    // The same fields as in the field above, with no markers: count 0, clicked 0, state 1. As
    // there are no markers, the next word follows directly.
    writer.WriteValue(uint32_t(0));
    writer.WriteValue(uint32_t(0));
    writer.WriteValue(uint32_t(1));
    writer.WriteValue(5.0f);
    writer.WriteValue(uint32_t(0));
    writer.WriteValue(-2.0f);
    writer.WriteValue(0.0f);
    // The field above has 0 at this place and ends there; here it is 1 and more values follow,
    // starting with a vector.
    writer.WriteValue(uint32_t(1));
    writer.WriteValue(Vector(12, 0, 9, 0));
    writer.WriteValue(uint8_t(1));
    // The number of rays, which must equal the vectors written after it.
    writer.WriteValue(uint32_t(2));
    writer.WriteValue(Vector(14, 0, 10, 1));
    writer.WriteValue(Vector(6, 0, 10, 1));
    // A decoy with its unit.
    writer.WriteValue(uint32_t(ABILITY_DECOY));
    writer.WriteValue(Vector(-4, 0, -4, 1));
    for (uint32_t value : {0u, 0u, 1u})
        writer.WriteValue(value);  // markers, clicked count, state
    writer.WriteValue(12.0f);
    writer.WriteValue(uint32_t(0));
    writer.WriteValue(-3.0f);
    writer.WriteValue(0.0f);
    writer.WriteValue(uint32_t(0));
    // A byte of 1 comes before the unit's properties, which close the section.
    writer.WriteValue(uint8_t(1));
    Unit decoyUnit;
    decoyUnit.SetHP(250.0f);
    SolidSerializeToFileWriter(decoyUnit, writer, 0);
    WriteSeed("abilities_checkpoint", "damper-artillery-decoy", Bytes(stream->GetData(), stream->GetLength()));
    writer.Discard();
}

// The gamer profile's payloads, each after its record's number: fresh
// records, and records with flags, results with medals and mission flags,
// stats and achievement entries.
void WriteProfileRecordSeeds()
{
    // Puts the record's number in front of its payload: 0 progress, 1 results, 2 stats, 3
    // achievements. The payload is sized with a null buffer first and then filled, as in Payload.
    const auto write = [](uint8_t kind, const RTTIPropertiesBase& record, const char* name) {
        std::string bytes(1, char(kind));
        std::string payload(record.SerializeToBuffer(nullptr, 0), '\0');
        record.SerializeToBuffer(reinterpret_cast<uint8_t*>(payload.data()), 0);
        WriteSeed("profile_records", name, bytes + payload);
    };
    iPhoneTessaryGamerProfileProgressData progress;
    VKTGamerProfileResultsData results;
    VKTGamerProfileStatsData stats;
    // The fresh seeds must be written before the code below fills the same objects.
    write(0, progress, "progress-fresh");
    write(1, results, "results-fresh");
    write(2, stats, "stats-fresh");
    TessaryAchievementsManager achievements;
    // A callback that does nothing, so progress made below is reported to nobody.
    achievements.SetReporter([](const char*, float, bool) {});
    // The table is built before the first write and before components are counted up.
    achievements.BuildTable();
    write(3, achievements, "achievements-fresh");
    achievements.IncrementComponent(7, 16);
    achievements.IncrementComponent(3, 7);
    write(3, achievements, "achievements-one-completed");
    // 0x203 sets bits 0, 1 and 9.
    progress.lastUnlockedMissionIds = 0x00000203u;
    progress.flags.Add(NameString("FirstLaunch"));
    progress.unlockedEndlessModesIds.Add(NameString("Arena01"));
    write(0, progress, "progress-flags");
    // Three ids of different shape, each with the same score, medal and flag.
    for (const char* id : {"M01", "C01_M02", "Arena01"}) {
        auto* entry = new VKTGamerProfileMissionEntry;
        entry->id.Set(id);
        entry->score = 1234;
        auto* medal = new VKTGamerProfileMissionMedalEntry;
        medal->type.Set("Ruthlessness");
        medal->level = 2;
        entry->distinctions.Add(medal);
        // A null beside the real medal, so the written list has a missing entry.
        entry->distinctions.Add(nullptr);
        entry->flags.Add(NameString("MissionDone_Normal"));
        results.missions.Add(entry);
    }
    write(1, results, "results-medals-flags");
    auto* stat = new VKTGamerProfileStatEntry;
    stat->name.Set("LittleCollector");
    stat->value = 7;
    stats.stats.Add(stat);
    auto* achievement = new VKTGamerProfileAchievementEntry;
    achievement->name.Set("Diversity");
    achievement->unlocked = true;
    stats.achievements.Add(achievement);
    write(2, stats, "stats-entries");
}

// The HUD's section: nothing blocked and every button shown in state 0; then
// blocks, hidden buttons and every button state.
void WriteHUDStateSeeds()
{
    for (int variant = 0; variant < 2; ++variant) {
        auto* stream = new MemoryOutputStream();
        FileWriter writer(stream);
        // In variant 0 the first and third bytes are 0, in variant 1 they are 1; the second and
        // fourth stay the same.
        const uint8_t hq[4] = {uint8_t(variant), 0, uint8_t(variant), 1};
        writer.Write(hq, sizeof(hq));
        writer.WriteValue(uint8_t(1));
        writer.WriteValue(uint8_t(1 - variant));
        // In variant 1 the buttons with even numbers are shown and the states run 0, 1, 2, 3, 4,
        // 0, 1, 2, so all five occur within eight buttons.
        for (int button = 0; button < 8; ++button) {
            writer.WriteValue(uint8_t(variant == 0 || button % 2 == 0));
            writer.WriteValue(int32_t(variant == 0 ? 0 : button % 5));
        }
        const uint8_t rest[4] = {1, 1, uint8_t(1 - variant), 1};
        writer.Write(rest, sizeof(rest));
        WriteSeed("hud_state", variant == 0 ? "fresh" : "blocked-and-blinking",
                  Bytes(stream->GetData(), stream->GetLength()));
        writer.Discard();
    }
}

// The road path's section for the fuzzer's road (one junction, three
// connectors), then element references: the junction, each connector, none,
// one past the end.
void WritePathCheckpointSeeds()
{
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    // The junction count, followed by the junction's own values. The connector count comes further
    // down with one direction per connector.
    writer.WriteValue(uint32_t(1));
    writer.WriteValue(int32_t(1));
    writer.WriteValue(12.5f);
    const uint8_t open[4] = {1, 1, 0, 1};
    writer.Write(open, sizeof(open));
    writer.WriteValue(uint32_t(3));
    for (int32_t direction : {3, 0, 1})
        writer.WriteValue(direction);
    // Bit 31 marks a junction: 0x80000000 is junction 0, and 0, 1 and 2 are the connectors.
    // 0xFFFFFFFF means none. With three connectors and one junction, 3 and 0x80000001 are each one
    // past the end.
    for (uint32_t ref : {0x80000000u, 0u, 1u, 2u, 0xFFFFFFFFu, 3u, 0x80000001u})
        writer.WriteValue(ref);
    WriteSeed("path_checkpoint", "junction-and-refs", Bytes(stream->GetData(), stream->GetLength()));
    writer.Discard();
}

// The mission's block for the fuzzer's scene (a plain, a drop and an
// end-level trigger; two entries): the plain trigger's block skipped, the
// two components as their own writer makes them, no transporter, the two
// entries.
void WriteMissionCheckpointSeeds()
{
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    writer.WriteValue(uint32_t(3));
    // The length of the skipped block: it must match the three bytes that follow.
    writer.WriteValue(uint32_t(3));
    const uint8_t skipped[3] = {1, 2, 3};
    writer.Write(skipped, sizeof(skipped));
    DropTrigger drops(nullptr, 4, ACTIVATIONMODE_FIRST_UNIT);
    drops.SetName("Drops");
    drops.AddDrop(Vector(-40, 0, 30, 1), 1, 0);
    drops.AddDrop(Vector(10, 0, 50, 1), 7, -1);
    // Both triggers are written with flags 0 straight after the skipped bytes, in the order in
    // which the scene lists them.
    SolidSerializeToFileWriter(drops, writer, 0);
    EndLevelTrigger zone(nullptr, 4, ACTIVATIONMODE_ANYTHING);
    zone.SetReactToLast(true);
    SolidSerializeToFileWriter(zone, writer, 0);
    writer.WriteValue(uint8_t(0));
    // Two entries, and then four bytes that give each entry a pair: 1, 0 and 0, 1.
    writer.WriteValue(uint32_t(2));
    const uint8_t entries[4] = {1, 0, 0, 1};
    writer.Write(entries, sizeof(entries));
    WriteSeed("mission_checkpoint", "plain-drop-end-zone", Bytes(stream->GetData(), stream->GetLength()));
    writer.Discard();
}

// The squad's checkpoint section as the regiment's own writer makes it: an
// empty squad, and one whose records, units and route points were set
// through the reflected properties (the seed writer has no road or unit
// templates): a straight stretch and a turn, an APC, a heavy tank and a
// supply unit, road-point references of the fuzzer's road.
void WriteRegimentCheckpointSeeds()
{
    VKTPathV2 path;
    // The path has no points, which is why the references written by the regiment have to be
    // replaced below.
    Regiment regiment(path);
    // Writes the regiment and then exchanges the references at the end of its bytes for the given
    // ones. The list must have as many as the regiment wrote, three per history record and three
    // more: none and three give 3, two records give 9. A wrong count would overwrite other fields
    // or leave old references in place.
    auto save = [&](const char* name, const std::vector<uint32_t>& refs) {
        auto* stream = new MemoryOutputStream();
        FileWriter writer(stream);
        regiment.WriteState(writer);
        std::string bytes = Bytes(stream->GetData(), stream->GetLength());
        writer.Discard();
        // The references written for a path without points are all none;
        // the fuzzer's road has a junction (bit 31) and three connectors.
        bytes.resize(bytes.size() - 4 * refs.size());
        for (uint32_t ref : refs)
            bytes += Bytes(&ref, 4);
        WriteSeed("regiment_checkpoint", name, bytes);
    };
    // No history records, so just the last three references, all none.
    save("empty", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});

    // Converted to the reflected base before it becomes a void pointer, since the conversion may
    // change the address and cannot be made afterwards.
    RTTIPropertiesBase* object = &regiment;
    const ClassDescriptor* squad = Regiment::GetStaticClassDescriptor();
    // The property is used without a check, so the name must be one that the descriptor knows.
    auto set = [](const ClassDescriptor* descriptor, void* target, const char* property, const char* text) {
        descriptor->FindProperty(property)->FromString(target, text);
    };
    set(squad, object, "Position", "0 0 -5 1");
    set(squad, object, "DirLength", "5");
    set(squad, object, "Speed", "6");
    set(squad, object, "TotalHistoryLength", "32.2788");
    set(squad, object, "DriveState", "1");
    set(squad, object, "NextDirection", "1");
    const PropertyDescriptor* history = squad->FindProperty("PathHistory");
    // The array gets its size first, then each slot its element, and only then can the element's
    // address be asked for.
    history->ResizeElements(object, 2);
    // Record 0 is the turn and record 1 the straight stretch. 17.2788 is a quarter circle of
    // radius 11, 11 * 1.5708, and together with the 15 of the straight stretch it gives the
    // TotalHistoryLength of 32.2788 set above.
    for (uint32_t i = 0; i < 2; ++i) {
        history->CreateElement(object, i, nullptr);
        void* record = history->GetElementObject(object, i);
        const ClassDescriptor* d = PathRecord::GetStaticClassDescriptor();
        set(d, record, "Start", i == 0 ? "11 0 -11 1" : "0 0 -20 1");
        set(d, record, "Dir", "0 0 1 0");
        set(d, record, "Side", "1 0 0 0");
        set(d, record, "NextDirection", i == 0 ? "1" : "0");
        set(d, record, "SegLength", i == 0 ? "17.2788" : "15");
        set(d, record, "IsTurn", i == 0 ? "1" : "0");
        set(d, record, "WasSub", i == 0 ? "0" : "1");
    }
    const PropertyDescriptor* units = squad->FindProperty("Units");
    // Type values as text, one for each unit; the array must have as many entries as the loop
    // below has rounds.
    const char* const kinds[] = {"0", "3", "6"};
    units->ResizeElements(object, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        units->CreateElement(object, i, nullptr);
        void* unit = units->GetElementObject(object, i);
        set(Unit::GetStaticClassDescriptor(), unit, "Type", kinds[i]);
        set(Unit::GetStaticClassDescriptor(), unit, "HPValue", "300");
    }
    // Per record from, to, after; then current, next, after next.
    save("turn-three-units", {0x80000000u, 1u, 0xFFFFFFFFu, 0u, 0x80000000u, 1u, 0u, 0x80000000u, 1u});
    regiment.Reset();
}

// Encodes one tone as ADPCM in several block sizes and as plain PCM, for one and two channels, and
// writes two sound tables. Wave files are made in two passes: a null buffer gives the size, the
// second call fills it.
void WriteSoundSeeds()
{
    PcmSound tone;
    tone.channels = 2;
    tone.sampleRate = 11025;
    // A rising ramp that starts at -10000, stays below 10000 and falls back after about 50
    // samples, since 20000 / 397 is 50.4.
    for (int i = 0; i < 1200; ++i)
        tone.samples.push_back(int16_t((i * 397) % 20000 - 10000));
    for (uint16_t channels : {uint16_t(1), uint16_t(2)}) {
        // Only the channel count changes, not the samples: the 1200 values are 1200 frames in mono
        // and 600 in stereo.
        PcmSound sound = tone;
        sound.channels = channels;
        // An MS ADPCM block starts with 7 bytes per channel, so the first size, 7 or 14, is a
        // block with its header and no further sample codes.
        for (uint16_t block : {uint16_t(7 * channels), uint16_t(64), uint16_t(256)}) {
            const std::vector<uint8_t> blocks = EncodeMsAdpcm(sound, block);
            const WaveFormat format = MakeAdpcmFormat(channels, sound.sampleRate, block);
            std::string file(WriteWaveFile(format, nullptr, uint32_t(blocks.size()), nullptr), '\0');
            WriteWaveFile(format, blocks.data(), uint32_t(blocks.size()), reinterpret_cast<uint8_t*>(file.data()));
            const std::string name = "adpcm-" + std::to_string(channels) + "ch-" + std::to_string(block);
            WriteSeed("sound_wave", name, SoundDecodeSeed(1000, file));
        }
        const WaveFormat pcm = MakePcmWaveFormat(channels, sound.sampleRate);
        // Only the first 64 bytes of the tone are stored: 32 frames in mono and 16 in stereo. The
        // read size of 16384 asks for far more than that.
        std::string file(WriteWaveFile(pcm, nullptr, 64, nullptr), '\0');
        WriteWaveFile(pcm, reinterpret_cast<const uint8_t*>(sound.samples.data()), 64,
                      reinterpret_cast<uint8_t*>(file.data()));
        WriteSeed("sound_wave", "pcm-" + std::to_string(channels) + "ch", SoundDecodeSeed(16384, file));
    }

    SoundEntriesContainer table;
    for (const char* name : {"TurretShot", "tower_expl", "MainScreenButtonPressed"}) {
        SoundEntryParams params;
        params.sounds.Add(NameString("weapons/shot_a.wav"));
        params.sounds.Add(NameString("weapons/shot_b.wav"));
        // The comparison is case-sensitive, so "tower_expl" loops and "TurretShot" does not.
        params.loop = name[0] == 't';
        table.AddSoundEntry(name, params);
    }
    WriteSeed("sound_table", "three-entries", SolidForm(table, 0));
    WriteSeed("sound_table", "empty", SolidForm(SoundEntriesContainer(), 0));
}

// --- sequence_block -------------------------------------------------------------------

// An engine action with property values given as text.
SequenceAction* MakeSeedAction(const char* className, std::initializer_list<std::pair<const char*, const char*>> values)
{
    // Gives null when the class name is unknown to the factory or names a class that is not an
    // action.
    auto* action = dynamic_cast<SequenceAction*>(ClassFactory::Create(className));
    if (!action)
        return nullptr;
    // A property name the class does not have is passed over without a message. The values are
    // text and FromString converts them.
    for (const auto& [name, value] : values)
        if (const PropertyDescriptor* property = action->GetClassDescriptor()->FindProperty(name))
            property->FromString(ToReflectedObject(action), value);
    return action;
}

// The outer list holds the tracks and each inner list a track's actions in order. Sequence and
// tracks are made with new; the tracks go to the sequence, and the sequence is returned as a raw
// pointer.
Sequence* MakeSeedSequence(const char* name, bool skippable,
                           std::initializer_list<std::initializer_list<SequenceAction*>> tracks)
{
    auto* sequence = new Sequence;
    sequence->SetName(name);
    sequence->SetSkippable(skippable);
    for (const auto& actions : tracks) {
        auto* track = new SequenceTrack;
        track->SetName("Track");
        for (SequenceAction* action : actions)
            track->AddAction(action);
        sequence->AddTrack(track);
    }
    return sequence;
}

// A host with a clock that stands still until the seed code moves it, so the running checkpoint
// does not depend on real time. Requests to pause or to start a game sequence have no effect.
class SeedClock : public SequenceHost {
public:
    Time GetClockTime(bool) override { return now; }
    void PauseGameplayClocks(bool) override {}
    Sequence* AskGameToStartSequence(const char*, bool) override { return nullptr; }
    Time now = Time::FromSeconds(10.0);
};

// Input of the target: u32 block length, the block, a checkpoint. The block
// uses every engine action; the checkpoint is written while it runs.
void WriteSequenceSeeds()
{
    SequenceSystem source;
    source.AddSequence(MakeSeedSequence(
        "Start", true,
        {{MakeSeedAction("SequenceAction", {{"Time", "1.5"}}),
          MakeSeedAction("SequenceActionRaiseSemaphore", {{"Semaphore", "Ready"}}),
          MakeSeedAction("SequenceActionIncreaseGlobalCountingSemaphore", {{"Semaphore", "Count"}, {"Value", "2"}}),
          MakeSeedAction("SequenceActionStartSequence", {{"Sequence", "Second"}, {"GameplayTime", "1"}}),
          MakeSeedAction("SequenceActionSemaphore", {{"Time", "4"}})},
         {MakeSeedAction("SequenceActionWaitForSemaphore", {{"Semaphore", "Ready"}, {"Skippable", "1"}}),
          MakeSeedAction("SequenceActionRaiseGlobalSemaphore", {{"Semaphore", "Open"}}),
          MakeSeedAction("SequenceActionConditionalSequence", {{"IfYes", "Third"}, {"IfNo", "Second"}})}}));
    source.AddSequence(MakeSeedSequence(
        "Second", false,
        {{MakeSeedAction("SequenceActionWaitForGlobalSemaphore", {{"Semaphore", "Open"}}),
          MakeSeedAction("SequenceActionCheckGlobalSemaphore", {{"Semaphore", "Open"}, {"IfNo", "Third"}}),
          MakeSeedAction("SequenceActionWaitForGlobalCountingSemaphoreToReach",
                         {{"Semaphore", "Count"}, {"Value", "4"}, {"Time", "2"}}),
          MakeSeedAction("SequenceActionClearGlobalSemaphore", {{"Semaphore", "Open"}}),
          MakeSeedAction("SequenceActionClearSemaphore", {{"Semaphore", "Ready"}})}}));
    // Built on its own because SetAfterSkip has to be called on the sequence before it joins the
    // others.
    Sequence* third = MakeSeedSequence(
        "Third", true, {{MakeSeedAction("SequenceActionStopSequence", {{"Sequence", "Start"}, {"Time", "0.5"}})}});
    third->SetAfterSkip("Second");
    source.AddSequence(third);
    const std::string block = Payload(source, 0);
    const auto blockLength = uint32_t(block.size());
    // Nothing follows the block here, so this input has no checkpoint.
    WriteSeed("sequence_block", "engine-actions-idle", Bytes(&blockLength, 4) + block);

    SeedClock clock;
    // The global system runs the block with the local clock as its host.
    gSequenceSystem.SetHost(&clock);
    // The system reads back the very bytes that go into the seed, so the checkpoint below belongs
    // to this block.
    if (gSequenceSystem.ReadSceneSequences(reinterpret_cast<const uint8_t*>(block.data()), blockLength)) {
        gSequenceSystem.StartSequence("Start", false, true);
        // The three updates see 10, 10.75 and 11.5 seconds, so the last one happens 1.5 seconds
        // after the start, while the longer actions are still to come.
        for (int step = 0; step < 3; ++step) {
            gSequenceSystem.Update();
            clock.now += Time::FromSeconds(0.75);
        }
        MemoryOutputStream checkpoint;
        if (gSequenceSystem.SaveState(checkpoint))
            WriteSeed("sequence_block", "engine-actions-running",
                      Bytes(&blockLength, 4) + block + Bytes(checkpoint.GetData(), checkpoint.GetLength()));
    }
    // The system is emptied and loses its host, which is a local object and would dangle after the
    // return.
    gSequenceSystem.Clear();
    gSequenceSystem.SetHost(nullptr);
    // A block length of 4 and then the block itself, a single zero word.
    const uint32_t empty[2] = {4, 0};
    WriteSeed("sequence_block", "no-sequences", Bytes(empty, sizeof(empty)));
}

// The sequence block of a cooked scene file (layout in scene/BinaryScene.h),
// walked by the lengths its blocks carry; empty when the file has none.
// cloudMap receives what follows it, the scene's cloud map block.
std::string SceneSequenceBlock(const std::string& scene, std::string& cloudMap)
{
    // The read position, which the helpers below move forward. Any step that would leave the file
    // ends the walk with an empty result.
    size_t at = 0;
    auto u32 = [&](uint32_t& value) {
        // The bounds are checked before the copy, so a file that is cut short fails here and is
        // not read past its end.
        if (at + 4 > scene.size())
            return false;
        std::memcpy(&value, scene.data() + at, 4);
        at += 4;
        return true;
    };
    auto skip = [&](uint64_t bytes) {
        at += bytes;
        // Landing exactly on the end is allowed; a later read of a value then fails by itself.
        return at <= scene.size();
    };
    uint32_t length = 0;
    uint32_t count = 0;
    // First a block with its length, then the count of the list that follows.
    if (!u32(length) || !skip(length) || !u32(count))
        return {};
    // Entries of this list have 16 bytes in front of their length, while those of the next list
    // begin with the length.
    for (uint32_t i = 0; i < count; ++i)
        if (!skip(16) || !u32(length) || !skip(length))
            return {};
    if (!u32(count))
        return {};
    for (uint32_t i = 0; i < count; ++i)
        if (!u32(length) || !skip(length))
            return {};
    // The test on the position is needed because the next statement reads a byte directly, without
    // the helpers.
    if (!u32(length) || !skip(length) || at >= scene.size())
        return {};
    // A byte other than zero announces a walk map. It is the one part without a length in front,
    // so the map has to be read to learn how many bytes it takes.
    if (scene[at++] != 0) {
        WalkMap map;
        const uint32_t consumed =
            map.Read(reinterpret_cast<const uint8_t*>(scene.data()) + at, uint32_t(scene.size() - at), true);
        // Zero bytes used means the map could not be read, and without its size the rest cannot be
        // found.
        if (consumed == 0 || !skip(consumed))
            return {};
    }
    if (!u32(length) || at + length > scene.size())
        return {};
    // Set only when the whole walk succeeded. If the sequence block ends the file, this is an
    // empty string and no error.
    cloudMap = scene.substr(at + length);
    return scene.substr(at, length);
}

// --- cooked data -----------------------------------------------------------------------------------

// Which target reads a cooked file, by its name, and the largest such file
// worth a seed.
const char* TargetOfCookedFile(const fs::path& path, uintmax_t& limit)
{
    // Comparisons are case-sensitive and the first match wins. Files that match nothing give null
    // and are left out by the caller.
    const std::string name = path.filename().string();
    const std::string extension = path.extension().string();
    // Set before the first return, so the caller finds a valid limit with every result.
    limit = kMaxCopiedBytes;
    if (name == "Project.ConfigBin")
        return "project_settings";
    if (name == "L01n.bin")
        return "string_table";
    if (name == "Shaders.DefBin")
        return "shader_definitions";
    if (name == "TemplateInfo.Bin")
        return "template_info";
    if (extension == ".BinaryTemplate")
        return "binary_template";
    if (extension == ".BinaryScene") {
        // Scenes may have 256 KB.
        limit = 4 * kMaxCopiedBytes;
        return "binary_scene";
    }
    if (extension == ".ResList")
        return "resource_list";
    if (extension == ".idx")
        return "container_index";
    if (extension == ".texture")
        return "texture";
    if (extension == ".BinFont")
        return "binfont";
    if (name == "Fonts.Config")
        return "font_table";
    // The suffix ".Endless.Bin" has 12 characters. The length test comes first because size() - 12
    // would wrap around for a shorter name.
    if (name == "iPhoneUnitsConfig.bin" || name == "iPhoneTowersConfig.bin" || name == "iPhoneDamageConfig.bin" ||
        name == "SinglePlayerLevelsList.bin" || name == "SpeechConfig.bin" ||
        (name.size() > 12 && name.compare(name.size() - 12, 12, ".Endless.Bin") == 0))
        return "game_configs";
    // The extension alone is too common, so the folder decides. Other .bin files go on to the name
    // tests below.
    if (extension == ".bin" && path.parent_path().filename() == "Animations")
        return "animation";
    if (name == "iPhoneSoundTable.bin")
        return "sound_table";
    if (name == "InGameStore.bin")
        return "in_game_store";
    if (name == "ScoreServiceAchievementsConfig.bin" || name == "ScoreServiceLeaderboardsConfig.bin")
        return "score_service_config";
    if (extension == ".lua")
        return "script_chunk";
    if (extension == ".adpcm" || extension == ".wav")
        return "sound_wave";
    if (extension == ".ogg") {
        // Ogg sounds may have 128 KB.
        limit = 2 * kMaxCopiedBytes;
        return "sound_ogg";
    }
    return nullptr;
}

// The game server's answers: a plain one, one with a message and nesting, a
// status of the wrong kind.
void WriteServerAnswerSeeds()
{
    WriteSeed("server_answer", "ok", R"({"status":"ok"})");
    // The nested data goes down to a null inside an object inside a list.
    WriteSeed("server_answer", "message", R"({"status":"ok","message":"welcome","data":{"list":[1,2,{"a":null}]}})");
    WriteSeed("server_answer", "wrong-kind", R"({"status":["ok"],"message":"x"})");
}

// The score service's answers (one answer given to every call): the demo
// service's forms, and a mixed, damaged one.
void WriteScoreServiceAnswerSeeds()
{
    WriteSeed("score_service_answers", "achievements", "Repairman\t100\nMilitaryNurse\t89\n");
    // Fields are split by tabs and records by line feeds. The first line has two fields, the score
    // lines four.
    WriteSeed("score_service_answers", "scores", "more\t1\n1\t48200\t0\tKestrel\n2\t30000\t1\tYou\n");
    // The second player's last field is empty, but its tab is still there.
    WriteSeed("score_service_answers", "players", "Kestrel\tkestrel@example.org\nMarrow Fen\t\n");
    WriteSeed("score_service_answers", "history", "You\t0\tOddly Tern\t12900\n");
    // Damaged in several ways: a carriage return, a line of nothing but tabs, 300 characters
    // without a tab, a number beyond 32 bits and bytes that are not valid UTF-8.
    WriteSeed("score_service_answers", "damaged",
              std::string("4\r\n\t\t\t\n") + std::string(300, 'x') + "\t-99999999999\n\xff\xfe\t\xc3\n");
}

// Script chunks: what the demo's scripts use (bit library, scheduled calls,
// errors with their handler), a compiled chunk (refused), a runaway loop and
// a memory hog (both stopped).
void WriteScriptSeeds()
{
    // band gives 15 for 0xff and 0x0f. A logical shift of the 32-bit value -1 by 28 leaves the top
    // four bits, also 15, so ok is true with such a shift.
    WriteSeed("script_chunk", "bits",
              "local a = bitlib.band(0xff, 0x0f) + bitlib.imod(-7, 3)\n"
              "local ok = bitlib.rshift(-1, 28) == 15\nreturn a, ok\n");
    // The list is filled with four pairs, so its length is 4 and the line printed is n=4.
    WriteSeed("script_chunk", "tables",
              "local t = acreate(4) for i = 1, 4 do t[i] = {i, tostring(i)} end\n"
              "local k = tcreate(2) k.a = t k.b = #t gConsole:Print('n=' .. k.b)\n");
    // The handler is defined before the error is raised, and the message is put together from a
    // field of an engine object.
    WriteSeed("script_chunk", "errors",
              "function _ERRORMESSAGE(m) last = m end\nlocal v = Vector:new_local(1, 2, 3)\n"
              "error('stop at ' .. v.x)\n");
    // The bytes begin with the marker of compiled Lua and contain zeros, so the length 12 is
    // given.
    WriteSeed("script_chunk", "compiled", std::string("\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00", 12));
    WriteSeed("script_chunk", "loop", "local n = 0 while true do n = n + 1 end\n");
    // The string doubles in each round: after 30 rounds it would have 2 to the power of 30
    // characters, 1 GB.
    WriteSeed("script_chunk", "hog", "local s = 'x' while true do s = s .. s end\n");
    // The parameter list is never closed, so this fails in the parser before any of it runs.
    WriteSeed("script_chunk", "syntax", "function f(a, b\n  return a +\nend\n");
}

// Walks one data tree, copies the files that a target reads and are within that target's limit,
// and derives further seeds from scenes and templates.
void CopyCookedFiles(const fs::path& tree)
{
    // With an error code the iterator does not throw: a tree that cannot be read ends the loop,
    // and what was copied before stays.
    std::error_code error;
    std::string optimized;
    uint32_t optimizedCount = 0;
    for (auto it = fs::recursive_directory_iterator(tree, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        uintmax_t limit = 0;
        const char* target = TargetOfCookedFile(it->path(), limit);
        if (!target || it->file_size() > limit)
            continue;
        // The name comes from the path within the tree, so equal file names in different folders
        // stay apart: "UI/Panel.texture" becomes "cooked-UI_Panel.texture".
        std::string name = "cooked-" + fs::relative(it->path(), tree).string();
        for (char& c : name)
            if (c == '/')
                c = '_';
        std::string bytes = ReadFile(it->path());
        // The sound targets expect a read size before the file, so a cooked sound cannot be copied
        // as it is.
        if (std::strcmp(target, "sound_wave") == 0 || std::strcmp(target, "sound_ogg") == 0)
            bytes = SoundDecodeSeed(16384, bytes);
        WriteSeed(target, name, bytes);
        // A scene's sequence block and cloud map also seed their own targets.
        if (std::strcmp(target, "binary_scene") == 0) {
            std::string cloudMap;
            const std::string block = SceneSequenceBlock(bytes, cloudMap);
            const auto blockLength = uint32_t(block.size());
            // An empty block means the walk through the scene did not succeed or the block has no
            // bytes; neither makes a seed.
            if (!block.empty())
                WriteSeed("sequence_block", name, Bytes(&blockLength, 4) + block);
            if (!cloudMap.empty())
                WriteSeed("cloud_map", name, cloudMap);
        }
        // An optimised-template file holds template records back to back,
        // each in the template file's own form.
        if (std::strcmp(target, "binary_template") == 0) {
            // Templates are gathered over the whole tree and counted, and are written once after
            // the loop, since the count goes in front of them.
            optimized += bytes;
            ++optimizedCount;
        }
    }
    // A tree without templates makes no file, so there is none with a count of zero. The tree's
    // folder name keeps the files of several trees apart.
    if (optimizedCount) {
        const uint32_t header[2] = {kOptimizedTemplateMinVersion, optimizedCount};
        WriteSeed("optimized_templates", "cooked-templates-of-" + tree.filename().string(),
                  Bytes(header, sizeof(header)) + optimized);
    }
}

}  // namespace

// Sets up the engine, writes the built-in seeds and then copies from the given data trees. A
// missing corpus root gives the usage and exit code 2.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_ROOT [DATA_TREE ...]\n");
        return 2;
    }
    InitializePlatform(nullptr);
    ConsoleOutput output;
    output.minimumSeverity = SEVERITY_WARNING;
    gConsole.Start(output);
    // Classes are registered before any seed is written, because the groups create objects by
    // class name and write them through their descriptors.
    RegisterFuzzRecords();
    RegisterCoreClasses();
    RegisterSceneClasses();
    RegisterSoundClasses();
    RegisterSequenceClasses();
    RegisterNetClasses();
    RegisterGameplayConfigClasses();
    RegisterGameplayClasses();
    RegisterMissionClasses();
    RegisterProfileClasses();
    RegisterRegimentClasses();
    // Made absolute once, so the paths built from it later do not depend on the working directory.
    gRoot = fs::absolute(argv[1]);
    fs::create_directories(gRoot);

    WriteSolidFormSeeds();
    WriteSettingsSeeds();
    WriteResourceListSeeds();
    WriteFwsfSeeds();
    WriteStringTableSeeds();
    WriteShaderDefinitionSeeds();
    WriteTextRecordSeeds();
    WriteGamePacketSeeds();
    WriteContainerSeeds();
    WriteTextureSeeds();
    WriteCloudMapSeeds();
    WriteFontSeeds();
    WriteAnimationSeeds();
    WriteProfileSeeds();
    WriteCloudSeeds();
    WriteSavedGameSeeds();
    WriteProfileListSeeds();
    WriteMovieSeeds();
    WriteSoundSeeds();
    WriteSequenceSeeds();
    WriteFactoryCheckpointSeeds();
    WriteAbilitiesCheckpointSeeds();
    WritePathCheckpointSeeds();
    WriteHUDStateSeeds();
    WriteProfileRecordSeeds();
    WriteMissionCheckpointSeeds();
    WriteRegimentCheckpointSeeds();
    WriteScriptSeeds();
    WriteServerAnswerSeeds();
    WriteScoreServiceAnswerSeeds();
    // Arguments that are not folders are passed over, so a missing data tree does not stop the
    // run.
    for (int i = 2; i < argc; ++i)
        if (fs::is_directory(argv[i]))
            CopyCookedFiles(argv[i]);

    gConsole.Close();
    // Silent when nothing changed, so a line of output means that the corpus differs from before.
    if (gWritten)
        std::printf("fuzz_seed_writer: %d seeds written below %s\n", gWritten, gRoot.c_str());
    return 0;
}
