/*
 * Turns JSON scene sources into binary scene bytes by building live engine objects through
 * reflection and handing them to a BinarySceneWriter. LoadTemplates has to run before scenes with
 * entities are cooked, because each entity record names a template by path or GUID and is
 * instantiated from it. Cook checks the source while it builds, stops at the first problem with a
 * message stored through Fail, and hands out bytes only at the very end. GUIDs the source leaves
 * out are derived from the scene name and the list position, so they repeat from one cook to the
 * next. Templates live as long as the cooker, while everything else belongs to a single cook.
 */
#include "SceneCooker.h"

#include "ToolFiles.h"

#include "JsonCooker.h"
#include "TemplateCooker.h"

#include "core/containers/SafePointer.h"
#include "core/ids/Crc32.h"
#include "core/reflection/PropertyDescriptor.h"
#include "render/scene/SceneLightmaps.h"
#include "scene/BinaryScene.h"
#include "scene/Entity.h"
#include "scene/EntityLayers.h"
#include "scene/EntitySet.h"
#include "scene/EntityTemplate.h"
#include "scene/SceneEntity.h"
#include "scene/WalkMap.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Used both when keys are stored and when they are looked up, so the two sides always fold case
// alike. Taking unsigned char matters: std::tolower is undefined for negative char values.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A source read whole (a regular file of at most 64 MiB); empty, with the
// reason printed, when it cannot be.
std::string ReadFile(const std::string& path)
{
    constexpr size_t kMaxSourceBytes = size_t(64) << 20;
    std::string text;
    std::string error;
    // The caller gets no failure flag, only the empty text; Cook then refuses that as not being a
    // JSON object.
    if (!ToolFiles::ReadInput(path, kMaxSourceBytes, text, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return text;
}

// A GUID that depends only on the text: four CRC-32s of it with different
// prefixes, never zero.
GUID DerivedGuid(const std::string& text)
{
    GUID guid;
    for (uint32_t part = 0; part < 4; ++part) {
        // The prefix makes the four checksums differ although the text is the same:
        // "0:harbor/entity/3", "1:harbor/entity/3" and so on.
        const std::string salted = std::to_string(part) + ":" + text;
        const uint32_t crc = EngineCrc32(salted.data(), salted.size());
        // Bytes are taken by shifting, lowest first, so the GUID does not depend on the byte order
        // of the host.
        for (int i = 0; i < 4; ++i)
            guid.bytes[part * 4 + uint32_t(i)] = uint8_t(crc >> (8 * i));
    }
    // Zero means "no GUID yet" to the callers, which test IsZero before deriving one.
    if (guid.IsZero())
        guid.bytes[0] = 1;
    return guid;
}

// The entities, sets and root one cook makes, removed when it ends.
struct CookedScene {
    std::vector<SafePointer<Entity>> entities;
    // Runs parallel to entities: element i is the template entity i was made from. The pointers
    // are borrowed from the cooker.
    std::vector<EntityTemplate*> entityTemplates;
    std::vector<std::unique_ptr<EntitySet>> sets;
    SceneEntity* root = nullptr;

    ~CookedScene()
    {
        // Sets go first because they refer to the entities, then the entities in reverse order of
        // creation, then the root. An entity that is already gone yields null and is skipped.
        sets.clear();
        for (auto it = entities.rbegin(); it != entities.rend(); ++it)
            if (Entity* entity = it->Get())
                entity->Destroy();
        if (root)
            root->Destroy();
    }
};

// A JSON object without the named keys.
Json Without(const Json& object, std::initializer_list<const char*> keys)
{
    // The argument must be a JSON object, since erasing by key throws on other types; callers
    // check that first. Erasing a key that is not there does nothing.
    Json copy = object;
    for (const char* key : keys)
        copy.erase(key);
    return copy;
}

}  // namespace

SceneCooker::SceneCooker() = default;

SceneCooker::~SceneCooker()
{
    // Only this list owns the templates; the path and GUID maps hold the same pointers and must
    // not be used after this.
    for (EntityTemplate* entityTemplate : templates_)
        delete entityTemplate;
}

// Returns false so that a caller can store the message and leave in one statement.
bool SceneCooker::Fail(const std::string& message)
{
    error_ = message;
    return false;
}

// Builds every .json file below the folder into a template and registers it under two keys, its
// path and its GUID. The first template that fails ends the load, and those built before it stay
// registered.
bool SceneCooker::LoadTemplates(const std::string& templateSourceRoot)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    if (!fs::is_directory(templateSourceRoot, failure))
        return Fail("no template source folder " + templateSourceRoot);
    std::vector<fs::path> sources;
    for (const auto& entry : fs::recursive_directory_iterator(templateSourceRoot, failure))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            sources.push_back(entry.path());
    // Directory iteration has no defined order; sorting fixes the build order and which error is
    // reported first.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& source : sources) {
        // The key is relative to the root, without extension and with forward slashes:
        // "Units/Tank.json" becomes "Units/Tank", stored below as "units/tank".
        std::string path = fs::relative(source, templateSourceRoot).replace_extension("").generic_string();
        TemplateCooker builder;
        EntityTemplate* made = builder.Build(ReadFile(source.string()), source.string());
        if (!made)
            return Fail(builder.Error());
        templates_.push_back(made);
        templatesByPath_[Lower(path)] = made;
        // The key is the text GUIDText produces, not the spelling in the source; FindTemplate
        // formats its parsed GUID the same way.
        templatesByGuid_[GUIDText(made->GetGUID()).c_str()] = made;
    }
    return true;
}

EntityTemplate* SceneCooker::FindTemplate(const std::string& reference) const
{
    GUID guid;
    // A reference that parses as a GUID is looked up by GUID only and never falls back to the path
    // map.
    if (GUID::FromString(guid, reference.c_str())) {
        const auto found = templatesByGuid_.find(GUIDText(guid).c_str());
        return found == templatesByGuid_.end() ? nullptr : found->second;
    }
    std::string path = reference;
    // Path keys use forward slashes and lower case, so "Units\Tank" also finds "units/tank".
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto found = templatesByPath_.find(Lower(path));
    return found == templatesByPath_.end() ? nullptr : found->second;
}

// Builds the scene in memory in dependency order: root, entities, sets that refer to them, layers,
// walk map, sequences, cloud map. On failure out is left untouched and the entity count stays 0.
bool SceneCooker::Cook(const std::string& jsonText, const std::string& sceneName, std::vector<uint8_t>& out)
{
    lastEntityCount_ = 0;
    lastSequenceCount_ = 0;
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // instead of throwing.
    const Json source = Json::parse(jsonText, nullptr, false);
    if (source.is_discarded() || !source.is_object())
        return Fail(sceneName + ": not a JSON object");
    // Unknown keys are refused, so that a misspelled one is reported instead of its content
    // silently missing from the scene.
    for (auto it = source.begin(); it != source.end(); ++it) {
        const std::string& key = it.key();
        if (key != "comment" && key != "root" && key != "entities" && key != "sets" && key != "layers" &&
            key != "walk map" && key != "sequences" && key != "cloud map")
            return Fail(sceneName + ": unknown key \"" + key +
                        "\" (a scene source holds \"root\", \"entities\", \"sets\", \"layers\", \"walk map\", "
                        "\"sequences\", \"cloud map\" and \"comment\")");
    }
    // Owns what is made from here on, so each early return below also destroys the objects built
    // so far.
    CookedScene scene;
    JsonCooker cooker(sceneName);

    // The root.
    scene.root = new SceneEntity;
    if (source.contains("root") &&
        !cooker.Fill(ToReflectedObject(scene.root), scene.root->GetClassDescriptor(), source["root"], "root"))
        return Fail(cooker.Error());

    // The entities, in two passes: first every identity, so that references
    // among them (which resolve at once outside a scene load) find their
    // targets whatever their order; then every other property.
    const Json entities = source.value("entities", Json::array());
    // A missing key gives an empty list and passes; an explicit null or any other type is refused
    // here.
    if (!entities.is_array())
        return Fail(sceneName + ": \"entities\" must be a list");
    for (size_t i = 0; i < entities.size(); ++i) {
        const Json& record = entities[i];
        const std::string where = sceneName + ": entities[" + std::to_string(i) + "]";
        if (!record.is_object() || !record.contains("template") || !record["template"].is_string())
            return Fail(where + ": needs \"template\" (a template path or GUID)");
        for (auto it = record.begin(); it != record.end(); ++it)
            if (it.key() != "template" && it.key() != "properties" && it.key() != "position" &&
                it.key() != "rotation" && it.key() != "scale" && it.key() != "comment")
                return Fail(where + ": unknown key \"" + it.key() +
                            "\" (an entity holds \"template\", \"properties\", \"position\", \"rotation\", "
                            "\"scale\" and \"comment\")");
        EntityTemplate* entityTemplate = FindTemplate(record["template"].get<std::string>());
        if (!entityTemplate)
            return Fail(where + ": unknown template \"" + record["template"].get<std::string>() + "\"");
        Entity* entity = entityTemplate->CreateEntityInstance();
        if (!entity)
            return Fail(where + ": template \"" + record["template"].get<std::string>() + "\" makes no entity");
        // The zero test on the GUID further down relies on none being generated here.
        entity->InitFromTemplate(entityTemplate,
                                 ENTITYCREATION_DONOTCREATERENDERINGCONTEXT | ENTITYCREATION_NOGUIDGENERATION);
        // Both lists grow together, before the next step that can fail, so indices keep matching
        // and the entity is destroyed on an early return.
        scene.entities.emplace_back(entity);
        scene.entityTemplates.push_back(entityTemplate);
        const Json properties = record.value("properties", Json::object());
        if (!properties.is_object())
            return Fail(where + ": \"properties\" must be an object");
        // Only the GUID and the name are filled in this pass. Other properties may refer to
        // entities further down the list, which do not exist yet.
        Json identity = Json::object();
        for (const char* key : {"GUID", "Name"})
            if (properties.contains(key))
                identity[key] = properties[key];
        if (!cooker.Fill(ToReflectedObject(entity), entity->GetClassDescriptor(), identity, where))
            return Fail(cooker.Error());
        // Entity 3 of scene "harbor" derives from "harbor/entity/3". Inserting a record ahead of
        // it therefore changes its GUID; an entity whose GUID must last needs one in the source.
        if (entity->GetGUID().IsZero())
            entity->SetGUID(DerivedGuid(sceneName + "/entity/" + std::to_string(i)));
        // A new entity draws its "Random id" from the system's generator; a
        // cooked one takes it from its GUID, so that cooking twice gives the
        // same bytes.
        if (!properties.contains("Random id")) {
            // Read only now, when the GUID is final, whether it was given or derived.
            const GUID& guid = entity->GetGUID();
            Json randomId = Json::object();
            // The mask keeps the low 15 bits, a value from 0 to 32767: a checksum of 0x1234ABCD
            // gives 0x2BCD, which is 11213.
            randomId["Random id"] = EngineCrc32(guid.bytes, sizeof(guid.bytes)) & 0x7FFFu;
            if (!cooker.Fill(ToReflectedObject(entity), entity->GetClassDescriptor(), randomId, where))
                return Fail(cooker.Error());
        }
    }
    // By now every entity has its GUID and name. The checks of the first pass also guarantee that
    // "properties" is an object, as Without needs, and that entity i exists for record i.
    for (size_t i = 0; i < entities.size(); ++i) {
        const Json properties = Without(entities[i].value("properties", Json::object()), {"GUID", "Name"});
        Entity* entity = scene.entities[i].Get();
        const std::string where = sceneName + ": entities[" + std::to_string(i) + "]";
        if (!cooker.Fill(ToReflectedObject(entity), entity->GetClassDescriptor(), properties, where))
            return Fail(cooker.Error());
        // The readable placement, applied in the entity's own order: scale,
        // rotation, position (the stored form is "Local location matrix").
        Vector values[3];
        const char* const placement[3] = {"scale", "rotation", "position"};
        for (int k = 0; k < 3; ++k) {
            // A missing key leaves that part as the template and the properties set it. A given
            // one is applied after them and so takes precedence.
            if (!entities[i].contains(placement[k]))
                continue;
            const Json& v = entities[i][placement[k]];
            // The size is tested before the elements because indexing past the end of a const JSON
            // array is undefined.
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                return Fail(where + ": \"" + placement[k] + "\" must be [x, y, z]");
            values[k] = Vector(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), 1.0f);
            if (k == 0)
                entity->SetLocalScale(values[k]);
            else if (k == 1)
                entity->SetLocalRotation(values[k]);
            else
                entity->SetLocalPosition(values[k]);
        }
    }
    // Finds an entity of this scene by GUID or by name ignoring case, or returns null. When
    // several share a name, the first in source order is taken.
    auto findEntity = [&](const std::string& reference) -> Entity* {
        GUID guid;
        const bool byGuid = GUID::FromString(guid, reference.c_str());
        for (const SafePointer<Entity>& holder : scene.entities) {
            Entity* entity = holder.Get();
            if (!entity)
                continue;
            // The form of the reference decides: text that parses as a GUID is never compared with
            // names.
            if (byGuid ? entity->GetGUID() == guid
                       : (entity->GetName() && Lower(entity->GetName()) == Lower(reference)))
                return entity;
        }
        return nullptr;
    };

    // The sets.
    const Json sets = source.value("sets", Json::array());
    if (!sets.is_array())
        return Fail(sceneName + ": \"sets\" must be a list");
    for (size_t i = 0; i < sets.size(); ++i) {
        const std::string where = sceneName + ": sets[" + std::to_string(i) + "]";
        if (!sets[i].is_object())
            return Fail(where + ": must be an object");
        auto set = std::make_unique<EntitySet>();
        // "Entities" is held back because its members are names or GUIDs in text, which are
        // resolved against this scene's entities below.
        if (!cooker.Fill(ToReflectedObject(set.get()), set->GetClassDescriptor(), Without(sets[i], {"Entities"}),
                         where))
            return Fail(cooker.Error());
        // The "/set/" part keeps set 0 from deriving the same GUID as entity 0.
        if (set->GetGUID().IsZero())
            set->SetGUID(DerivedGuid(sceneName + "/set/" + std::to_string(i)));
        const Json members = sets[i].value("Entities", Json::array());
        if (!members.is_array())
            return Fail(where + ": \"Entities\" must be a list of entity names or GUIDs");
        for (const Json& member : members) {
            // A member that is not a string becomes null too, so it is refused with the same
            // message, printed as JSON.
            Entity* entity = member.is_string() ? findEntity(member.get<std::string>()) : nullptr;
            if (!entity)
                return Fail(where + ": no entity " + member.dump() + " in the scene");
            set->AddEntity(entity);
        }
        scene.sets.push_back(std::move(set));
    }

    // The layers.
    EntityLayerSystem layers;
    // The reset layer system names its "Default" layer with a new GUID; a
    // cooked scene's is derived from the scene.
    for (EntityLayer* layer : layers.GetRoot().GetLayers())
        layer->SetGUID(DerivedGuid(sceneName + "/layer/" + (layer->GetName() ? layer->GetName() : "")));
    // Filled after the derived GUIDs are in place, so values from the source are applied on top of
    // them.
    if (source.contains("layers") &&
        !cooker.Fill(ToReflectedObject(&layers), layers.GetClassDescriptor(), source["layers"], "layers"))
        return Fail(cooker.Error());

    // The walk map.
    std::unique_ptr<WalkMap> walkMap;
    // Without this key walkMap stays null, and that null is what the writer receives.
    if (source.contains("walk map")) {
        const Json& map = source["walk map"];
        const std::string where = sceneName + ": walk map";
        if (!map.is_object() || !map.contains("rows") || !map["rows"].is_array() || map["rows"].empty())
            return Fail(where + ": needs \"rows\", a list of equally long texts");
        const Json corner = map.value("corner", Json::array({0.0, 0.0, 0.0}));
        if (!corner.is_array() || corner.size() != 3 || !corner[0].is_number() || !corner[1].is_number() ||
            !corner[2].is_number())
            return Fail(where + ": \"corner\" must be [x, y, z]");
        const Json cellSize = map.value("cell size", Json(1.0));
        if (!cellSize.is_number() || !(cellSize.get<double>() > 0.0))
            return Fail(where + ": \"cell size\" must be a positive number");
        const Json& rows = map["rows"];
        // The first row sets the width for all. A first row that is not a string counts as width 0
        // and is refused by the next test.
        const size_t width = rows[0].is_string() ? rows[0].get<std::string>().size() : 0;
        if (width == 0 || width > kWalkMapMaxSide || rows.size() > kWalkMapMaxSide)
            return Fail(where + ": rows must be 1 to 65535 cells wide and at most 65535 rows");
        walkMap = std::make_unique<WalkMap>();
        walkMap->Create(uint32_t(width), uint32_t(rows.size()),
                        Vector(corner[0].get<float>(), corner[1].get<float>(), corner[2].get<float>(), 1.0f),
                        cellSize.get<float>());
        // Rows run along z and characters along x: with the rows "..#" and "#..", the cells (2, 0)
        // and (0, 1) are blocked.
        for (size_t z = 0; z < rows.size(); ++z) {
            if (!rows[z].is_string() || rows[z].get<std::string>().size() != width)
                return Fail(where + ": row " + std::to_string(z) + " is not " + std::to_string(width) + " cells");
            const std::string row = rows[z].get<std::string>();
            for (size_t x = 0; x < width; ++x) {
                if (row[x] != '.' && row[x] != '#')
                    return Fail(where + ": row " + std::to_string(z) + " has '" + row[x] +
                                "' (walkable '.', blocked '#')");
                walkMap->SetCellFlags(uint32_t(x), uint32_t(z), row[x] == '.' ? WALKMAPCELL_WALKABLE : 0);
            }
        }
    }

    std::vector<uint8_t> sequenceBlock;
    // CookSequences and DrawCloudMap have already stored their message, so false is passed on as
    // it is.
    if (source.contains("sequences") && !CookSequences(source["sequences"], sceneName, sequenceBlock))
        return false;
    CloudMap cloudMap;
    if (source.contains("cloud map") && !DrawCloudMap(source["cloud map"], sceneName, cloudMap))
        return false;

    // The order of these calls is the order of the output, and each count must go ahead of the
    // records it counts. Absent sequences are passed as null with size 0.
    BinarySceneWriter writer;
    writer.WriteRoot(*scene.root);
    writer.WriteEntityCount(uint32_t(scene.entities.size()));
    for (size_t i = 0; i < scene.entities.size(); ++i)
        writer.WriteEntity(scene.entityTemplates[i]->GetGUID(), scene.entities[i].Get());
    writer.WriteSetCount(uint32_t(scene.sets.size()));
    for (const auto& set : scene.sets)
        writer.WriteSet(*set);
    writer.WriteLayers(layers);
    writer.WriteWalkMap(walkMap.get());
    writer.WriteSequences(sequenceBlock.empty() ? nullptr : sequenceBlock.data(), uint32_t(sequenceBlock.size()));
    // A size of 0 means that the source has no cloud map; DrawCloudMap accepts no such size.
    if (cloudMap.size != 0 && !writer.WriteCloudMap(cloudMap.size, cloudMap.rectangle, cloudMap.texels.data()))
        return Fail(sceneName + ": the cloud map could not be written");
    // Assigned after the last step that can fail, which is why a failed cook leaves the caller's
    // bytes alone.
    out.assign(writer.GetBytes().begin(), writer.GetBytes().end());
    lastEntityCount_ = scene.entities.size();
    return true;
}

// Loads the list into a temporary SequenceSystem and serializes that into block. An empty list
// succeeds and leaves block empty, which Cook writes as no sequences.
bool SceneCooker::CookSequences(const Json& list, const std::string& sceneName, std::vector<uint8_t>& block)
{
    const std::string where = sceneName + ": sequences";
    if (!list.is_array())
        return Fail(where + " must be a list");
    // A system of its own, filled as the game's is read, so that the block
    // holds what the game's sequence system reads back.
    SequenceSystem sequences;
    JsonCooker cooker(sceneName);
    // The list is wrapped as the system's "Sequences" property, so the ordinary reflection path
    // fills it.
    Json properties = Json::object();
    properties["Sequences"] = list;
    if (!cooker.Fill(ToReflectedObject(&sequences), sequences.GetClassDescriptor(), properties, "sequences"))
        return Fail(cooker.Error());
    // Null entries go and the rest is sorted by name ignoring case, the order
    // in which the game looks sequences up.
    sequences.OnAfterDeserialize(0);
    // Comparing neighbours is enough because the list is sorted ignoring case: "Intro" and "intro"
    // end up side by side. The previous name was checked for null one round earlier.
    for (int s = 0; s < sequences.GetSequenceCount(); ++s) {
        const char* name = sequences.GetSequenceName(s);
        if (!name)
            return Fail(where + "[" + std::to_string(s) + "] needs a \"Name\"");
        if (s > 0 && Lower(name) == Lower(sequences.GetSequenceName(s - 1)))
            return Fail(where + ": two sequences are named \"" + name + "\" (names ignore case)");
    }
    if (sequences.GetSequenceCount() == 0)
        return true;
    // The first call, with a null buffer, only yields the size; the second fills the buffer.
    // Nothing may change the system between them.
    block.resize(sequences.SerializeToBuffer(nullptr, 0));
    sequences.SerializeToBuffer(block.data(), 0);
    lastSequenceCount_ = size_t(sequences.GetSequenceCount());
    return true;
}

// Checks the whole description before writing to map, so a refused one leaves map as it was. Then
// it computes the full-size level from the clouds and appends successively halved levels down to a
// single texel.
bool SceneCooker::DrawCloudMap(const Json& description, const std::string& sceneName, CloudMap& map)
{
    const std::string where = sceneName + ": cloud map";
    if (!description.is_object())
        return Fail(where + " must be an object with \"size\", \"rectangle\" and \"clouds\"");
    for (auto it = description.begin(); it != description.end(); ++it)
        if (it.key() != "comment" && it.key() != "size" && it.key() != "rectangle" && it.key() != "clear" &&
            it.key() != "clouds")
            return Fail(where + ": unknown key \"" + it.key() + "\"");
    const Json size = description.value("size", Json());
    // The limit is tested on 64 bits before narrowing; otherwise 4294967297 would turn into 1 and
    // pass. A byte count of 0 from CloudMapBytes marks a size it does not accept.
    if (!size.is_number_unsigned() || size.get<uint64_t>() > SceneLightmaps::kMaxCloudMapSize ||
        SceneLightmaps::CloudMapBytes(size.get<uint32_t>()) == 0)
        return Fail(where + ": \"size\" must be a power of two up to " +
                    std::to_string(SceneLightmaps::kMaxCloudMapSize));
    const Json rectangle = description.value("rectangle", Json());
    // Strict comparisons keep width and depth above zero. The length test has to come first, as
    // the later ones index the array.
    if (!rectangle.is_array() || rectangle.size() != 4 ||
        !std::all_of(rectangle.begin(), rectangle.end(), [](const Json& v) { return v.is_number(); }) ||
        !(rectangle[2].get<double>() > rectangle[0].get<double>()) ||
        !(rectangle[3].get<double>() > rectangle[1].get<double>()))
        return Fail(where + ": \"rectangle\" must be [x min, z min, x max, z max] with min below max");
    // The brightness where no cloud reaches; full brightness when left out.
    const Json clear = description.value("clear", Json(1.0));
    if (!clear.is_number() || clear.get<double>() < 0.0 || clear.get<double>() > 1.0)
        return Fail(where + ": \"clear\" must be a brightness from 0 to 1");
    struct Cloud {
        double x, z, radius, shade;
    };
    std::vector<Cloud> clouds;
    const Json list = description.value("clouds", Json::array());
    if (!list.is_array())
        return Fail(where + ": \"clouds\" must be a list");
    // A centre may lie outside the rectangle; such a cloud darkens just the texels its radius
    // still reaches.
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& cloud = list[i];
        const std::string at = where + ": cloud " + std::to_string(i);
        if (!cloud.is_object() || !cloud.contains("at") || !cloud["at"].is_array() || cloud["at"].size() != 2 ||
            !cloud["at"][0].is_number() || !cloud["at"][1].is_number())
            return Fail(at + " needs \"at\": [x, z]");
        const Json radius = cloud.value("radius", Json());
        const Json shade = cloud.value("shade", Json());
        if (!radius.is_number() || !(radius.get<double>() > 0.0))
            return Fail(at + ": \"radius\" must be a positive number");
        if (!shade.is_number() || shade.get<double>() < 0.0 || shade.get<double>() > 1.0)
            return Fail(at + ": \"shade\" must be a brightness from 0 to 1");
        clouds.push_back(
            {cloud["at"][0].get<double>(), cloud["at"][1].get<double>(), radius.get<double>(), shade.get<double>()});
    }

    // Level 0: texel (column i, row j) lies over x min + (i + 0.5) / N of the
    // width and z min + (j + 0.5) / N of the depth. Each cloud darkens
    // towards its shade at its centre, smoothly to nothing at its radius.
    map.size = size.get<uint32_t>();
    for (int i = 0; i < 4; ++i)
        map.rectangle[i] = rectangle[size_t(i)].get<float>();
    const uint32_t n = map.size;
    std::vector<double> level(size_t(n) * n);
    for (uint32_t j = 0; j < n; ++j) {
        // Samples are taken at texel centres: for z from 0 to 100 and N = 4 the rows lie at 12.5,
        // 37.5, 62.5 and 87.5.
        const double z = map.rectangle[1] + (j + 0.5) / n * (map.rectangle[3] - map.rectangle[1]);
        for (uint32_t i = 0; i < n; ++i) {
            const double x = map.rectangle[0] + (i + 0.5) / n * (map.rectangle[2] - map.rectangle[0]);
            double brightness = clear.get<double>();
            // Clouds multiply, so where they overlap the result is darker than under either alone,
            // and their order in the list has no visible effect.
            for (const Cloud& cloud : clouds) {
                // Distance measured in radii: 0 at the centre, 1 at the edge, beyond which the
                // cloud is skipped.
                const double d = std::hypot(x - cloud.x, z - cloud.z) / cloud.radius;
                if (d < 1.0) {
                    // Falls from 1 at the centre to 0 at the edge, where its slope is also 0, so
                    // no rim shows. With shade 0.5 and d = 0.5 the weight is 0.5625 and the
                    // brightness is multiplied by 0.71875.
                    const double weight = (1.0 - d * d) * (1.0 - d * d);
                    brightness *= 1.0 - (1.0 - cloud.shade) * weight;
                }
            }
            level[size_t(j) * n + i] = brightness;
        }
    }
    // Every further level averages 2 x 2 texels of the one above.
    map.texels.clear();
    map.texels.reserve(size_t(SceneLightmaps::CloudMapBytes(n)));
    // Has no end condition of its own: it leaves after writing the level of side 1. That side is
    // reached by exact halving because the size is a power of two; size 4 appends 16 + 4 + 1 = 21
    // texels.
    for (uint32_t side = n;; side /= 2) {
        // Rounding to bytes happens only on output, 0.71875 becoming 183. The averages below go on
        // from the unrounded values, so errors do not add up from level to level.
        for (double value : level)
            map.texels.push_back(uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)));
        if (side == 1)
            break;
        const uint32_t half = side / 2;
        std::vector<double> next(size_t(half) * half);
        // For side 4, texel (1, 0) of the next level averages elements 2, 3, 6 and 7: columns 2
        // and 3 of rows 0 and 1.
        for (uint32_t j = 0; j < half; ++j)
            for (uint32_t i = 0; i < half; ++i)
                next[size_t(j) * half + i] =
                    0.25 * (level[size_t(2 * j) * side + 2 * i] + level[size_t(2 * j) * side + 2 * i + 1] +
                            level[size_t(2 * j + 1) * side + 2 * i] + level[size_t(2 * j + 1) * side + 2 * i + 1]);
        // The smaller level becomes the source of the next round, matching the halved side in the
        // loop header.
        level.swap(next);
    }
    return true;
}

// Cooks the .json files directly in the folder, without descending into subfolders as
// LoadTemplates does. It stops at the first failure, and scenes written before that stay on disk.
bool SceneCooker::CookFolder(const std::string& sourceFolder, const std::string& outputFolder)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    if (!fs::is_directory(sourceFolder, failure))
        return Fail("no scene source folder " + sourceFolder);
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(sourceFolder, failure))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    for (const fs::path& source : sources) {
        // The file name without extension becomes the scene name. It also enters the derived
        // GUIDs, so renaming a source changes them.
        const std::string name = source.stem().string();
        std::vector<uint8_t> bytes;
        if (!Cook(ReadFile(source.string()), name, bytes))
            return false;
        const std::string target = (fs::path(outputFolder) / (name + "." + BinaryScene::kExtension)).string();
        if (!TemplateCooker::WriteHostFile(target, bytes))
            return Fail("cannot write " + target);
    }
    return true;
}
