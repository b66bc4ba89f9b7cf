/*
 * Turns a folder of JSON template sources into binary template files and one index,
 * TemplateInfo.Bin. CookFolder drives the work: it builds an object from each source, serialises
 * it, writes it under the same relative path and records its folder, name, GUID and type in
 * cooked_, from which the index is made at the end. Other code can hook into Build through two
 * tables keyed by class name, one for an extra source key and one for a step run on every template
 * of a class. The first failure stops the run and leaves its message in error_.
 */
#include "TemplateCooker.h"

#include "ToolFiles.h"

#include "JsonCooker.h"

#include "core/files/FileReader.h"
#include "core/files/FileStreams.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTemplateStub.h"
#include "scene/EntityTypeHierarchy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <strings.h>

namespace {

// Names that differ only in case are equivalent under this order, so a map that uses it keeps
// "Menu" and "menu" as one entry, spelled as first inserted.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Writes the lowest byte first on any host: 0x0102 becomes 02 01 00 00.
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The largest template source read.
constexpr size_t kMaxSourceBytes = size_t(64) << 20;

// The detailed reason goes to stderr here, as the caller gets only false and puts its own shorter
// message in error_.
bool ReadHostFile(const std::string& path, std::string& bytes)
{
    std::string error;
    if (ToolFiles::ReadInput(path, kMaxSourceBytes, bytes, error))
        return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

// The type whose row names the class, or -1.
int64_t TypeOfClass(const std::string& className)
{
    // The lowest matching type wins when several rows name the same class. Rows without a name are
    // skipped, since comparing a string with null is not allowed.
    for (uint32_t type = 0; type < EntityTypeHierarchy::kTableSize; ++type) {
        const char* name = EntityTypeHierarchy::GetTemplateClassName(type);
        if (name && className == name)
            return type;
    }
    return -1;
}

// One folder of the tree being written.
struct FolderNode {
    // The comparison is a function pointer, so each map must be given LessNoCase here; a
    // default-made map would call a null pointer.
    std::map<std::string, FolderNode, bool (*)(const std::string&, const std::string&)> children{&LessNoCase};
    // These point into the list given to BuildTemplateInfo, which must stay unchanged while the
    // tree is in use.
    std::vector<const CookedTemplate*> templates;
};

// Writes a folder as its name, the number of templates and their 16-byte GUIDs, then the number of
// child folders and each child in the same form. The name's length counts its closing zero, so
// "UI" is stored as 3, 'U', 'I', 0; an empty name is a bare length of 0.
void WriteFolder(std::vector<uint8_t>& out, const std::string& name, FolderNode& node)
{
    if (name.empty()) {
        AppendU32(out, 0);
    } else {
        AppendU32(out, uint32_t(name.size() + 1));
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }
    // The templates arrive in GUID order, and the stable sort keeps that order between names that
    // are equal apart from case.
    std::stable_sort(
        node.templates.begin(), node.templates.end(),
        [](const CookedTemplate* a, const CookedTemplate* b) { return LessNoCase(a->fileName, b->fileName); });
    AppendU32(out, uint32_t(node.templates.size()));
    for (const CookedTemplate* entry : node.templates)
        out.insert(out.end(), entry->guid.bytes, entry->guid.bytes + 16);
    AppendU32(out, uint32_t(node.children.size()));
    for (auto& [childName, child] : node.children)
        WriteFolder(out, childName, child);
}

std::map<std::string, TemplateCooker::ClassDataBuilder>& ClassDataBuilders()
{
    // Created on first use, so a registration made during another file's static initialisation
    // still finds a live map. There is no lock around it.
    static std::map<std::string, TemplateCooker::ClassDataBuilder> builders;
    return builders;
}

struct ClassDataSource {
    std::string key;
    TemplateCooker::ClassDataFiller filler;
};

std::map<std::string, ClassDataSource>& ClassDataSources()
{
    static std::map<std::string, ClassDataSource> sources;
    return sources;
}

}  // namespace

// A second registration for the same class replaces the first. Build accepts the key only in
// sources of that class, and calls the filler only when the key is present.
void TemplateCooker::SetClassDataSource(const std::string& className, const std::string& key, ClassDataFiller filler)
{
    ClassDataSources()[className] = ClassDataSource{key, filler};
}

// Unlike a source filler, the builder runs for every template of the class, whatever keys its
// source holds.
void TemplateCooker::SetClassDataBuilder(const std::string& className, ClassDataBuilder builder)
{
    ClassDataBuilders()[className] = builder;
}

bool TemplateCooker::Fail(const std::string& message)
{
    error_ = message;
    return false;
}

// Returns a new template that the caller owns, or null with the reason in error_. The source is
// checked first, then the object is created and filled in a fixed order: properties, the class's
// extra key, the class's builder, and last the GUID and type.
EntityTemplate* TemplateCooker::Build(const std::string& jsonText, const std::string& sourceName)
{
    // Recipe templates write their recipe tree in the source.
    // and effect templates their definition.
    static const bool sources = (RegisterUIRecipeSource(), RegisterSFXSource(), true);
    (void)sources;
    Json source = Json::parse(jsonText, nullptr, false);
    if (source.is_discarded() || !source.is_object()) {
        Fail(sourceName + ": not a JSON object");
        return nullptr;
    }
    // Found before "class" is validated, because the key check below has to know which extra key
    // this class allows. The count test keeps the lookup from adding an empty entry for a class
    // that has none.
    const std::string sourceKey = source.contains("class") && source["class"].is_string() &&
                                          ClassDataSources().count(source["class"].get<std::string>())
                                      ? ClassDataSources()[source["class"].get<std::string>()].key
                                      : std::string();
    // Refusing unknown keys turns a misspelt "properties" into an error instead of a template with
    // default values. "comment" is accepted and never read.
    for (auto it = source.begin(); it != source.end(); ++it) {
        const std::string& key = it.key();
        if (key != "class" && key != "guid" && key != "type" && key != "properties" && key != "comment" &&
            (sourceKey.empty() || key != sourceKey)) {
            Fail(sourceName + ": unknown key \"" + key +
                 "\" (a template source holds \"class\", \"guid\", \"type\", "
                 "\"properties\" and \"comment\")");
            return nullptr;
        }
    }
    if (!source.contains("class") || !source["class"].is_string()) {
        Fail(sourceName + ": \"class\" must name the template class");
        return nullptr;
    }
    const std::string className = source["class"].get<std::string>();
    GUID guid;
    // The order matters: FromString fills guid, and only then can IsZero judge it.
    if (!source.contains("guid") || !source["guid"].is_string() ||
        !GUID::FromString(guid, source["guid"].get<std::string>().c_str()) || guid.IsZero()) {
        Fail(sourceName + ": \"guid\" must be a non-zero GUID text (8-4-4-4-12 hexadecimal)");
        return nullptr;
    }
    int64_t type = TypeOfClass(className);
    if (source.contains("type")) {
        // The unsigned test comes first, so -1, 2.0 and "7" are refused before the value is read
        // as a number.
        if (!source["type"].is_number_unsigned() || source["type"].get<uint64_t>() >= EntityTypeHierarchy::kTableSize) {
            Fail(sourceName + ": \"type\" must be an entity type from 0 to 4095");
            return nullptr;
        }
        type = int64_t(source["type"].get<uint64_t>());
    }
    // The pointer frees the object on every early return below. A class that cannot be created and
    // a class that is no template both leave made null.
    std::unique_ptr<RTTIPropertiesBase> object(ClassFactory::Create(className.c_str()));
    auto* made = dynamic_cast<EntityTemplate*>(object.get());
    if (!made) {
        Fail(sourceName + ": \"" + className + "\" is no template class the engine can create");
        return nullptr;
    }
    // Tested only after creation, so that a misspelt class name is reported as such and not as a
    // missing type.
    if (type < 0) {
        Fail(sourceName + ": class \"" + className + "\" has no entity type; give \"type\"");
        return nullptr;
    }
    if (source.contains("properties")) {
        JsonCooker cooker(sourceName);
        if (!cooker.Fill(ToReflectedObject(made), made->GetClassDescriptor(), source["properties"], className)) {
            Fail(cooker.Error());
            return nullptr;
        }
    }
    std::string builderError;
    if (!sourceKey.empty() && source.contains(sourceKey) &&
        !ClassDataSources()[className].filler(*made, source[sourceKey], sourceName, builderError)) {
        Fail(sourceName + ": " + builderError);
        return nullptr;
    }
    const auto builder = ClassDataBuilders().find(className);
    if (builder != ClassDataBuilders().end() && !builder->second(*made, sourceName, builderError)) {
        Fail(sourceName + ": " + builderError);
        return nullptr;
    }
    // Set last, so the source's "guid" and the chosen type win over whatever the properties,
    // filler or builder stored.
    made->SetGUID(guid);
    made->SetType(uint32_t(type));
    // made points to the same object, which now passes to the caller.
    object.release();
    return made;
}

// On failure out keeps its old content, as it is assigned only after the write has succeeded.
bool TemplateCooker::SerializeTemplate(const EntityTemplate& entityTemplate, std::vector<uint8_t>& out)
{
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    if (!entityTemplate.WriteTemplateData(writer))
        return false;
    out.assign(stream->GetData(), stream->GetData() + stream->GetLength());
    return true;
}

// The index has two parts: a count followed by size-prefixed stubs in GUID order, then the folder
// tree, which refers to the templates by GUID.
std::vector<uint8_t> TemplateCooker::BuildTemplateInfo(const std::vector<CookedTemplate>& templates)
{
    std::vector<const CookedTemplate*> byGuid;
    for (const CookedTemplate& entry : templates)
        byGuid.push_back(&entry);
    std::stable_sort(byGuid.begin(), byGuid.end(), [](const CookedTemplate* a, const CookedTemplate* b) {
        return GUID::Compare(a->guid, b->guid) < 0;
    });
    std::vector<uint8_t> out;
    AppendU32(out, uint32_t(byGuid.size()));
    for (const CookedTemplate* entry : byGuid) {
        EntityTemplateStub stub;
        stub.SetFileName(entry->fileName.c_str());
        stub.SetGUID(entry->guid);
        stub.SetType(entry->type);
        // The first call, with no buffer, only measures; the second fills the space made for it.
        // The position is kept as an offset because resize may move the buffer.
        const uint32_t size = stub.SerializeToBuffer(nullptr, 0);
        AppendU32(out, size);
        const size_t at = out.size();
        out.resize(at + size);
        stub.SerializeToBuffer(out.data() + at, 0);
    }
    FolderNode root;
    for (const CookedTemplate* entry : byGuid) {
        FolderNode* node = &root;
        size_t start = 0;
        const std::string& folder = entry->folder;
        // Walks one folder name at a time and creates missing nodes on the way. For "UI/Menus",
        // end is 2 and then 8, giving "UI" and "Menus"; start becomes 9 and the loop ends. An
        // empty folder leaves the template at the root.
        while (start < folder.size()) {
            size_t end = folder.find('/', start);
            if (end == std::string::npos)
                end = folder.size();
            node = &node->children[folder.substr(start, end - start)];
            start = end + 1;
        }
        node->templates.push_back(entry);
    }
    WriteFolder(out, std::string(), root);
    return out;
}

bool TemplateCooker::WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The folders below the output root are the cooker's own layout.
    const std::filesystem::path target(path);
    std::string error;
    // A bare file name has no parent folder, so the folder step is skipped for it.
    if ((!target.has_parent_path() || ToolFiles::MakeOutputFolder(target.parent_path().string(), error)) &&
        ToolFiles::WriteOutput(path, bytes.data(), bytes.size(), {}, error))
        return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

// Templates written before a failure stay on disk, but the index is not written, so the output is
// complete only when this returns true.
bool TemplateCooker::CookFolder(const std::string& sourceRoot, const std::string& outputRoot)
{
    cooked_.clear();
    std::error_code error;
    if (!std::filesystem::is_directory(sourceRoot, error))
        return Fail(sourceRoot + ": no such folder");
    std::vector<std::filesystem::path> sources;
    // The error-code forms report an unreadable folder through error instead of throwing; the loop
    // then stops and the test below refuses the whole run.
    for (auto it = std::filesystem::recursive_directory_iterator(sourceRoot, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".json")
            sources.push_back(it->path());
    }
    if (error)
        return Fail(sourceRoot + ": " + error.message());
    // Directory order is unspecified; sorting makes the processing order, and which of two
    // clashing sources is reported, repeatable.
    std::sort(sources.begin(), sources.end());
    std::map<std::string, std::string> pathOwners;  // lower-case path -> source
    for (const std::filesystem::path& path : sources) {
        const std::filesystem::path relative = std::filesystem::relative(path, sourceRoot);
        std::string registryPath = relative.generic_string();
        // The scan accepted only the ".json" extension, so dropping five characters is valid:
        // "ui/Play.json" becomes "ui/Play".
        registryPath.resize(registryPath.size() - 5);  // ".json"
        std::string text;
        if (!ReadHostFile(path.string(), text))
            return Fail(path.string() + ": cannot be read");
        std::unique_ptr<EntityTemplate> made(Build(text, path.string()));
        // Build has already set error_.
        if (!made)
            return false;
        // Paths are compared without case, as the index's folder tree does, so "UI/Play.json" and
        // "ui/play.json" cannot both be cooked.
        std::string lower = registryPath;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (!pathOwners.emplace(lower, path.string()).second)
            return Fail(path.string() + ": the template path \"" + registryPath + "\" is already used by " +
                        pathOwners[lower]);
        // This runs before the template is written, so a source with a repeated GUID produces no
        // file of its own.
        for (const CookedTemplate& other : cooked_) {
            if (other.guid == made->GetGUID())
                return Fail(path.string() + ": GUID " + GUIDText(other.guid).c_str() + " is already used by " +
                            (other.folder.empty() ? "" : other.folder + "/") + other.fileName);
        }
        std::vector<uint8_t> bytes;
        if (!SerializeTemplate(*made, bytes))
            return Fail(path.string() + ": the template could not be serialised");
        const std::string output = outputRoot + "/" + registryPath + "." + kBinaryTemplateExtension;
        if (!WriteHostFile(output, bytes))
            return Fail(output + ": cannot be written");
        CookedTemplate entry;
        // "ui/menus/Play" splits into folder "ui/menus" and name "Play"; a path without a slash
        // gets an empty folder.
        const size_t slash = registryPath.rfind('/');
        entry.folder = slash == std::string::npos ? std::string() : registryPath.substr(0, slash);
        entry.fileName = slash == std::string::npos ? registryPath : registryPath.substr(slash + 1);
        entry.guid = made->GetGUID();
        entry.type = made->GetType();
        cooked_.push_back(entry);
    }
    // Written last, so the index lists only templates whose files have been written.
    const std::string info = outputRoot + "/TemplateInfo.Bin";
    if (!WriteHostFile(info, BuildTemplateInfo(cooked_)))
        return Fail(info + ": cannot be written");
    return true;
}
