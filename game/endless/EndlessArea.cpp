/*
 * Turns an entity set of the arena into a spawn area: which of the manager's placements its boxes
 * touch, which members cluster into groups, and where its generators and core stand. The
 * constructor does this in one pass and needs the placements' neighbour lists built beforehand.
 * Members and groups hold plain indexes into the manager's placement list, so that list must keep
 * its order while the area lives. Later calls spawn the generators on the stored slots and start
 * or end the effect at the core.
 */
#include "game/endless/EndlessArea.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"

#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntitySet.h"

#include <cstring>
#include <strings.h>

namespace EndlessNames {

bool TemplateIs(const char* templateName, const char* name)
{
    if (!templateName || !name)
        return false;
    const size_t length = std::strlen(templateName);
    const size_t nameLength = std::strlen(name);
    if (length < nameLength || strcasecmp(templateName + length - nameLength, name) != 0)
        return false;
    // The character before the matched tail must be a slash: "X/TOWER_C" matches "TOWER_C", but
    // "BIG_TOWER_C" does not.
    return length == nameLength || templateName[length - nameLength - 1] == '/';
}

bool PlacementKind(const char* templateName, int& towerType, int& category)
{
    struct Kind {
        const char* name;
        int type;
        int category;
    };
    // Whole trailing parts are compared, so the row order does not matter: "TOWER_FLAMER_BOSS"
    // cannot match the "TOWER_FLAMER" row. Rows with a path need that path in the template name
    // too.
    static const Kind kKinds[] = {
        {"GAMEPLAY/TOWERS/TOWER_RES", TOWER_RES, ENDLESSCATEGORY_RESOURCES},
        {"GAMEPLAY/TOWERS/TOWER_LAUNCHER", TOWER_DAMPER, ENDLESSCATEGORY_LAUNCHER},
        {"TOWER_C", TOWER_C, ENDLESSCATEGORY_FODDER},
        {"TOWER_A", TOWER_A, ENDLESSCATEGORY_BEHEMOT},
        {"TOWER_SCORCHER", TOWER_SCORCHER, ENDLESSCATEGORY_SCORCHER},
        {"TOWER_RAY", TOWER_RAY, ENDLESSCATEGORY_SUPPORT},
        {"TOWER_VACUUM", TOWER_VACUUM, ENDLESSCATEGORY_VACUUM},
        {"TOWER_FLAMER", TOWER_FLAMER, ENDLESSCATEGORY_FLAMER},
        {"TOWER_FLAMER_BOSS", TOWER_FLAMER_BOSS, ENDLESSCATEGORY_FLAMER},
    };
    for (const Kind& kind : kKinds) {
        if (TemplateIs(templateName, kind.name)) {
            towerType = kind.type;
            category = kind.category;
            return true;
        }
    }
    // The outputs are filled on failure as well, because IsPlacedTower may still accept the entity
    // as a tower marker and store them.
    towerType = TOWER_C;
    category = ENDLESSCATEGORY_NONE;
    return false;
}

float CategoryRadius(int category)
{
    // Indexed by the category value, so the numbers must follow the order of the enum.
    static const float kRadius[ENDLESSCATEGORY_COUNT] = {0.0f, 50.0f, 75.0f, 75.0f, 60.0f, 24.0f, 120.0f, 80.0f, 50.0f};
    return category >= 0 && category < ENDLESSCATEGORY_COUNT ? kRadius[category] : 0.0f;
}

}  // namespace EndlessNames

uint32_t EndlessArea::GetAreaBitOfName(const char* entityName)
{
    // The search is case-sensitive and yields a single bit: a name with both "NEAR" and "CORE"
    // gives 1, not 9.
    static const struct {
        const char* part;
        uint32_t bit;
    } kBits[] = {{"NEAR", 1}, {"MEDIUM", 2}, {"FAR", 4}, {"CORE", 8}, {"OUTER", 16}, {"LINK", 32}, {"INITIAL", 64}};
    if (!entityName)
        return 0;
    for (const auto& entry : kBits)
        if (std::strstr(entityName, entry.part))
            return entry.bit;
    return 0;
}

EndlessArea::EndlessArea(const char* name, EndlessWaveManager& manager) : name_(name)
{
    std::vector<TowerPlacement>& placements = manager.placements_;
    std::vector<uint32_t> bits(placements.size(), 0);
    std::vector<Entity*> generatorEntities;
    EntitySetIterator members;
    members.Init(name);
    while (Entity* entity = members.GetNext()) {
        const char* templateName = entity->GetTemplateName();
        if (EndlessNames::TemplateIs(templateName, kGeneratorTemplate)) {
            generatorSlots_.push_back(entity->GetGlobalLocationMatrix());
            generatorEntities.push_back(entity);
            continue;
        }
        if (!EndlessNames::TemplateIs(templateName, kAreaBoxTemplate))
            continue;
        // Bits add up over the boxes: a placement touching a "NEAR" and a "FAR" box gets 1 | 4 =
        // 5. A box whose name has no known part adds 0, so touching nothing else gives no
        // membership.
        const uint32_t bit = GetAreaBitOfName(entity->GetName());
        const BoundingBox4& box = entity->GetLocalBoundingBox();
        for (size_t i = 0; i < placements.size(); ++i) {
            const TowerPlacement& p = placements[i];
            if (box.CollidesWithOtherBox3D(entity->GetGlobalLocationMatrix(), p.box, p.worldMatrix))
                bits[i] |= bit;
        }
    }
    // Deleted after the walk, so that the set does not change under the iterator; the matrices
    // were copied by then.
    for (Entity* entity : generatorEntities)
        gEntityManager.DestroyEntity(entity);

    // The reverse map, from placement index to member index; the grouping below needs it because
    // neighbour lists hold placement indexes.
    memberOf_.assign(placements.size(), -1);
    for (size_t i = 0; i < placements.size(); ++i) {
        if (bits[i] == 0)
            continue;
        memberOf_[i] = int(members_.size());
        members_.push_back({int(i), bits[i]});
    }

    // Groups: members of one category joined through neighbour lists.
    std::vector<bool> grouped(members_.size(), false);
    for (size_t first = 0; first < members_.size(); ++first) {
        if (grouped[first])
            continue;
        grouped[first] = true;
        const int category = placements[size_t(members_[first].placement)].category;
        Group group{{int(first)}, category};
        // The member list doubles as the queue of a flood fill, so its size is read again on each
        // pass. If A is near B and B near C, all three form one group even when A and C are far
        // apart. Marking a member as grouped before it is queued keeps it from entering twice.
        for (size_t k = 0; k < group.members.size(); ++k) {
            const TowerPlacement& p = placements[size_t(members_[size_t(group.members[k])].placement)];
            for (int n : p.neighbours) {
                const int member = memberOf_[size_t(n)];
                if (member < 0 || grouped[size_t(member)] || placements[size_t(n)].category != category)
                    continue;
                grouped[size_t(member)] = true;
                group.members.push_back(member);
            }
        }
        if (group.members.size() > 1)
            groups_.push_back(std::move(group));
    }

    static const struct {
        const char* area;
        const char* core;
    } kCores[] = {{"CT0", "generator_maly_sciany-1_000"},
                  {"CT1", "generator_maly_sciany-1_004"},
                  {"CT2", "generator_maly_sciany-1_003"},
                  {"CT3", "generator_maly_sciany-1_002"},
                  {"CT4", "generator_maly_sciany-1_001"}};
    // An area that is not in the table keeps an empty core_, which the other methods take as
    // having no core.
    for (const auto& entry : kCores)
        if (std::strcmp(name, entry.area) == 0)
            core_.Set(gEntityManager.FindEntityByName(entry.core));
    HideCore();
}

EndlessArea::~EndlessArea()
{
    StopGeneratorEffect();
}

int EndlessArea::GetMemberOf(int placement) const
{
    return placement >= 0 && placement < int(memberOf_.size()) ? memberOf_[size_t(placement)] : -1;
}

void EndlessArea::HideCore()
{
    if (Entity* core = core_.Get())
        core->Hide(true);
}

void EndlessArea::StopGeneratorEffect()
{
    BattleEffects::BreakAndRelease(generatorEffect_);
}

void EndlessArea::SpawnGenerators()
{
    if (!gUnitFactory)
        return;
    for (size_t i = 0; i < generatorSlots_.size(); ++i) {
        EndlessTowerRecord record;
        record.worldMatrix = generatorSlots_[i];
        if (Tower* generator = gUnitFactory->CreateGenerator(TOWER_GEN, record)) {
            char towerName[64];
            // Slots are numbered from 1 in the names: slot 0 of "CT2" becomes "CT2.GEN.1".
            std::snprintf(towerName, sizeof(towerName), "%s.GEN.%d", name_.c_str(), int(i) + 1);
            generator->SetName(towerName);
        }
    }
    // The generators are placed even without a core; the effect and the sound need its position.
    Entity* core = core_.Get();
    if (!core)
        return;
    BattleEffects::Keep(generatorEffect_,
                        BattleEffects::CreateEffect(kGeneratorEffect, nullptr, core->GetGlobalLocationMatrix()));
    BattleEffects::PlaySound("SpawnGenerator", core, 0, 0.0f, 1.0f);
}

Vector EndlessArea::GetCorePosition() const
{
    const Entity* core = core_.Get();
    return core ? core->GetGlobalPosition() : Vector(0, 0, 0, 0);
}
