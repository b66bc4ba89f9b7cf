#pragma once
// TemplateRegistry: every template of the game, known without loading them.
// One EntityTemplateStub per template file, in a folder tree (for lookups by
// path, "Units/Tank") and in an array sorted by GUID (for lookups by GUID).
// The game reads the tree from one compiled file at start-up; templates load
// on first use. Per scene, an optimised-template file adds templates that
// exist only in that scene.
//
// "Templates/TemplateInfo.Bin" (all integers u32, little-endian):
// | field        | meaning                                                          |
// |--------------|------------------------------------------------------------------|
// | N            | number of stubs                                                  |
// | N records    | u32 payload size, then the EntityTemplateStub payload:           |
// |              |   "File name" characters and 0, 16 bytes "GUID", u32 "Type"      |
// | root folder  | a folder record                                                  |
// Folder record (recursive):
// | L            | u32 length of the name with its 0 byte; 0 for no name (the root) |
// | name         | L bytes, ending with the 0 byte                                  |
// | M            | u32 number of stubs in the folder                                |
// | M GUIDs      | 16 bytes each, naming stubs of the array above                   |
// | K            | u32 number of child folders                                      |
// | K records    | the child folders                                                |
// Stub records are expected in GUID order; records out of order are sorted
// (logged) and a repeated GUID keeps its first record. A folder's GUIDs and
// children are inserted in sorted place, whatever their order in the file.
//
// Optimised-template file ("<scene>.opt" in "scenes"):
// | version (u32, >= 42) | N (u32) | N x {GUID 16, type u32, solid block, class data} |
//
// Threads: loading and the acquire operations take the registry's recursive
// lock; the Find operations read without it and must not overlap changes.
// Engine start-up calls Load, engine shut-down Unload; each scene switch
// ReleaseAllTemplates, then LoadOptimizedTemplates for the new scene.

#include "core/ids/GUID.h"
#include "core/text/NameString.h"
#include "scene/EntityTemplateStub.h"

#include <cstddef>
#include <cstdint>

class EntityTemplate;
class FileReader;

// Lowest optimised-template file version understood.
constexpr uint32_t kOptimizedTemplateMinVersion = 42;

class TemplateRegistry {
public:
    // --- loading ------------------------------------------------------------------------
    // Once (nothing when loaded). gameMode: read "Templates/TemplateInfo.Bin"
    // (a missing file leaves an empty, loaded registry); otherwise scan the
    // "templates" folder. Sets the template variant to "Default".
    static void Load(bool gameMode);
    // Reads a TemplateInfo.Bin stream into an empty registry; false (logged,
    // registry emptied) when the file is cut or malformed.
    static bool ReadTemplateInfo(FileReader& reader);
    // Releases every template and frees the tree and the GUID array.
    static void Unload();
    static bool IsLoaded();
    // Reads "<name>.opt" from directory and registers its templates.
    static void LoadOptimizedTemplates(const char* name, const char* directory);
    // Drops the templates no entity uses (every stub of the tree), then the
    // optimised stubs.
    static void ReleaseAllTemplates();
    static void PurgeOptimizedStubs();

    // --- registration ------------------------------------------------------------------------
    // False for a stub already registered or a GUID already present.
    static bool RegisterStub(EntityTemplateStub* stub);
    static void UnregisterStub(EntityTemplateStub* stub);

    // --- lookups -------------------------------------------------------------------------------
    static EntityTemplateStub* FindStubByGUID(const GUID& guid);
    // Path relative to folder ("Units/Tank", '/' or '\\', any letter case);
    // a null folder means the root.
    static EntityTemplateStub* FindStubByPath(const TemplateFolder* folder, const char* path);
    // The template without adding a reference (mode: TemplateLoadMode).
    static EntityTemplate* FindTemplateByGUID(const GUID& guid, uint32_t mode);
    static EntityTemplate* FindTemplateByName(const char* path, uint32_t mode);
    // The template with one reference for the caller.
    static EntityTemplate* AcquireTemplateByGUID(const GUID& guid, uint32_t mode);
    static EntityTemplate* AcquireTemplateByName(const char* path, uint32_t mode);
    // False for no path, an unloaded registry or an unknown path; otherwise
    // the template is made and loaded.
    static bool PreloadTemplateByName(const char* path);
    // Folder names from the root down, each followed by '/' (the root's own
    // name only withRoot). False when it does not fit.
    static bool GetFolderPath(const TemplateFolder* folder, char* out, size_t size, bool withRoot);
    static bool ReleaseFolderTemplates(TemplateFolder* folder, bool recursive);
    // True when the stub has no template left (a template in use stays: false).
    static bool ReleaseStubTemplate(EntityTemplateStub* stub);

    // --- state ---------------------------------------------------------------------------------
    static TemplateFolder* GetRoot();
    static int GetStubCount();
    static EntityTemplateStub* GetStubAt(int index);
    // The variant mesh templates pick ("Default", "iPad2"; empty when unloaded).
    static const NameString& GetTemplateVariant();
    static void SetTemplateVariant(const char* variant);

private:
    static void ScanFolder(TemplateFolder* folder, char* path, size_t pathSize);
};
