#pragma once
// The cook side of binary scenes: a readable scene source becomes
// "<name>.BinaryScene" (layout in TovrinEngine/scene/BinaryScene.h), built
// with the engine's own entity, set, layer and walk map classes so that the
// game reads back exactly what they write.
//
// A source is one JSON file per scene; its file name is the scene's name:
//   {
//     "comment": "...",                        ignored
//     "root": { ... },                         SceneEntity properties (optional)
//     "entities": [                            in file order
//       { "template": "Props/Crate",           registry path, or the template's GUID text
//         "position": [x, y, z],               optional placement (degrees for "rotation"),
//         "rotation": [x, y, z],               stored as the "Local location matrix"
//         "scale": [x, y, z],
//         "properties": { "Name": "Crate01", "GUID": "...", ... } }
//     ],
//     "sets": [ { "Name": "Crates", "Color": [r, g, b, a, i], "GUID": "...",
//                 "Entities": ["Crate01", "8-4-4-4-12", ...] } ],   members by name or GUID
//     "layers": { ... },                       EntityLayerSystem properties (optional)
//     "walk map": { "corner": [x, y, z], "cell size": 4.0,
//                   "rows": ["..##", "...."] }  row z, column x: '.' walkable, '#' not
//     "sequences": [                           the scene's sequences (optional)
//       { "Name": "Start", "Skippable": true, "AfterSkip": "...",
//         "Tracks": [ { "Name": "Camera",
//                       "Actions": [ { "class": "SequenceActionWait", "properties": { "Time": 2.0 } } ] } ] }
//     ],
//     "cloud map": {                           the clouds' shade on the ground (optional)
//       "size": 64,                            texels per side, a power of two
//       "rectangle": [x min, z min, x max, z max],   the ground it lies over
//       "clear": 1.0,                          brightness where no cloud is (0 to 1)
//       "clouds": [ { "at": [x, z], "radius": 30.0, "shade": 0.5 } ]
//     }
//   }
// Property values are read as tools/cook/JsonCooker.h describes. An entity
// without a "GUID" gets one derived from the scene's name and its place in
// the file, so cooking twice gives the same bytes. References between the
// scene's entities ("Parent entity" and the like) may name entities that come
// later in the file. Sequences are written in the game's lookup order (by
// name, ignoring case); two of one name are refused, and so is an action of
// a class the cooker does not know (it links every action class the game
// registers). The cloud map is drawn from its clouds: each darkens the clear
// brightness towards its shade at its centre, smoothly to nothing at its
// radius (overlapping clouds multiply); its mip levels average 2 x 2 texels.

#include "core/ids/GUID.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

class EntityTemplate;

class SceneCooker {
public:
    SceneCooker();
    ~SceneCooker();
    SceneCooker(const SceneCooker&) = delete;
    SceneCooker& operator=(const SceneCooker&) = delete;

    // Reads every template source (tools/templates) below the folder, so that
    // entities can name their templates by path or GUID.
    bool LoadTemplates(const std::string& templateSourceRoot);
    // The bytes of the scene a source (JSON text) describes. False with Error().
    bool Cook(const std::string& jsonText, const std::string& sceneName, std::vector<uint8_t>& out);
    // Cooks every "*.json" of sourceFolder into outputFolder/<name>.BinaryScene.
    bool CookFolder(const std::string& sourceFolder, const std::string& outputFolder);

    const std::string& Error() const { return error_; }
    // Entities and sequences written by the last Cook.
    size_t GetLastEntityCount() const { return lastEntityCount_; }
    size_t GetLastSequenceCount() const { return lastSequenceCount_; }

private:
    struct CloudMap {
        uint32_t size = 0;  // 0: none
        float rectangle[4] = {};
        std::vector<uint8_t> texels;  // every mip level
    };

    bool Fail(const std::string& message);
    bool DrawCloudMap(const nlohmann::ordered_json& description, const std::string& sceneName, CloudMap& map);
    // The sequence block of a "sequences" list; empty for an empty list.
    bool CookSequences(const nlohmann::ordered_json& list, const std::string& sceneName, std::vector<uint8_t>& block);
    EntityTemplate* FindTemplate(const std::string& reference) const;

    std::map<std::string, EntityTemplate*> templatesByPath_;  // lower-case path
    std::map<std::string, EntityTemplate*> templatesByGuid_;  // GUID text
    std::vector<EntityTemplate*> templates_;
    std::string error_;
    size_t lastEntityCount_ = 0;
    size_t lastSequenceCount_ = 0;
};
