#pragma once
// The endless mode's places: tower placements (slots where towers may be
// spawned, taken from the towers the level designer placed in the arena)
// and spawn areas (EndlessArea: an entity set of the arena naming its area
// boxes, its generator slots and its core). The wave manager
// (EndlessWaveManager.h) owns both and spawns on them.
//
// A placement's type and category come from the placed tower's template
// name (compared without case, the last part of a template path also
// matches): "TOWER_C" 0/FODDER, "TOWER_A" 3/BEHEMOT, "TOWER_SCORCHER"
// 1/SCORCHER, "TOWER_RAY" 2/SUPPORT, "GAMEPLAY/TOWERS/TOWER_RES" 5/RESOURCES,
// "TOWER_VACUUM" 6/VACUUM, "GAMEPLAY/TOWERS/TOWER_LAUNCHER" 7/LAUNCHER,
// "TOWER_FLAMER" 13/FLAMER, "TOWER_FLAMER_BOSS" 14/FLAMER; any other 0/NONE.
// Its neighbours are the placements whose horizontal distance is at most
// its category's radius; its overlaps those whose boxes meet its box.
//
// An area box is an entity of the set whose template is "EndlessSpawnArea";
// its bit comes from its name ("NEAR" 1, "MEDIUM" 2, "FAR" 4, "CORE" 8,
// "OUTER" 16, "LINK" 32, "INITIAL" 64, first match). A placement is a member
// of the area when its box meets at least one of the area's boxes; members
// of one category joined through neighbours form the area's groups (a lone
// member forms none).
//
// Application thread.

#include "game/gameplay/Tower.h"

#include "core/containers/SafePointer.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/text/NameString.h"
#include "scene/kinds/SFXEntity.h"

#include <cstdint>
#include <string>
#include <vector>

class Entity;
class EndlessWaveManager;

struct TowerPlacement {
    Matrix worldMatrix = Matrix::ONE;
    Vector position = Vector(0, 0, 0, 1);
    BoundingBox4 box;  // world axis-aligned
    NameString name;
    int towerType = 0;
    int category = 0;
    int lastWave = -1;
    SafePointer<Tower> tower;
    std::vector<int> neighbours;
    std::vector<int> overlaps;

    bool IsFree() const { return tower.Get() == nullptr; }
};

// A placement the squad freed this wave near a point (a tower behaviour asks).
struct FreedPlacement {
    Vector position;
    int index;
};

class EndlessArea {
public:
    struct Member {
        int placement;
        uint32_t bits;
    };
    struct Group {
        std::vector<int> members;  // member indexes
        int category;
    };

    // Template names of the set's entities that are area boxes and generator slots.
    static constexpr const char* kAreaBoxTemplate = "EndlessSpawnArea";
    static constexpr const char* kGeneratorTemplate = "TOWER_GEN";
    static constexpr const char* kGeneratorEffect = "iPHONE/EFEKTY/Endless/Generator_Energy_Point_Endless_01";

    // Builds the area from the entity set of that name (placements of the
    // manager); the generator slots' entities are deleted, the core hidden.
    EndlessArea(const char* name, EndlessWaveManager& manager);
    // Lets the generator effect play out.
    ~EndlessArea();
    EndlessArea(const EndlessArea&) = delete;
    EndlessArea& operator=(const EndlessArea&) = delete;

    const char* GetName() const { return name_.c_str(); }
    const std::vector<Member>& GetMembers() const { return members_; }
    // The member index of a placement, -1 when it is none.
    int GetMemberOf(int placement) const;
    const std::vector<Group>& GetGroups() const { return groups_; }
    int GetGeneratorSlotCount() const { return int(generatorSlots_.size()); }

    // One generator tower (TOWER_GEN) on every generator slot; the core's
    // energy effect and its sound.
    void SpawnGenerators();
    // The core entity's world position, else the zero vector.
    Vector GetCorePosition() const;
    Entity* GetCoreEntity() const { return core_.Get(); }
    void HideCore();
    // The looping generator effect ends (its loop breaks).
    void StopGeneratorEffect();

    // The area bit of an area box's entity name; 0 for none.
    static uint32_t GetAreaBitOfName(const char* entityName);

private:
    NameString name_;
    std::vector<Member> members_;
    std::vector<int> memberOf_;
    std::vector<Group> groups_;
    std::vector<Matrix> generatorSlots_;
    SafePointer<Entity> core_;
    SafePointer<SFXEntity> generatorEffect_;
};

// Template-name rules shared by the manager and the areas.
namespace EndlessNames {
// True when the template name is name, or ends in "/" + name (any case).
bool TemplateIs(const char* templateName, const char* name);
// Type and category of a placement from its template name; false for a
// template that is no placeable tower.
bool PlacementKind(const char* templateName, int& towerType, int& category);
// The neighbour radius of a category (0 for NONE and unknown ones).
float CategoryRadius(int category);
}  // namespace EndlessNames
