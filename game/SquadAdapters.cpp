/*
 * Passes the mission's calls on to the regiment and to the level's transporter unit, turning their
 * pointers and types into the plain numbers and booleans the mission works with. The squad adapter
 * keeps a reference, so the regiment must outlive it. The transporter adapter holds its unit
 * through a safe pointer and asks for it again in each call; with the unit gone, queries answer
 * false or 0 and actions do nothing.
 */
#include "game/SquadAdapters.h"

#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/regiment/Regiment.h"
#include "game/regiment/TransporterUnit.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/reflection/SolidSerialization.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/roads/FlagEntity.h"

// --- the squad ----------------------------------------------------------------------------------------

void RegimentSquad::Reset()
{
    regiment_.Reset();
}

void RegimentSquad::StartOnPath(const Vector& position)
{
    regiment_.StartOnPath(position);
}

bool RegimentSquad::AddUnit(int kind, int upgradeLevel)
{
    // Negative levels become 0 before the cast, since -1 as uint32_t would be level 4294967295.
    return regiment_.AddUnit(kind, uint32_t(upgradeLevel < 0 ? 0 : upgradeLevel)) != nullptr;
}

void RegimentSquad::ResetUnitAim()
{
    regiment_.ResetUnitAim();
}

int RegimentSquad::GetUnitCount() const
{
    return regiment_.GetUnitCount();
}

int RegimentSquad::GetUnitKind(int index) const
{
    const Unit* unit = regiment_.GetSquadUnit(index);
    // -1 tells the caller that the index has no unit.
    return unit ? int(unit->GetType()) : -1;
}

bool RegimentSquad::IsVipDead() const
{
    return regiment_.IsVipDead();
}

bool RegimentSquad::IsUnitDeathFatal() const
{
    // A death counts as fatal only while the regiment's block on unit deaths is set; without it
    // losses are allowed.
    return regiment_.AreUnitsDieBlocked() && regiment_.HasUnitDied();
}

bool RegimentSquad::BuyUnit(int kind)
{
    // The arrival group is opened before the purchase, which places the unit in it. It is
    // committed even when the purchase fails, so no group stays open for the next one.
    regiment_.BeginArrival();
    const bool bought = regiment_.BuyUnit(kind);
    regiment_.CommitArrival();
    return bought;
}

bool RegimentSquad::SellUnit(int index)
{
    return regiment_.SellUnit(index);
}

bool RegimentSquad::UpgradeUnit(int index)
{
    Unit* unit = regiment_.GetSquadUnit(index);
    // The unit's present supply choice is passed back in, so the upgrade does not alter it.
    return unit && regiment_.UpgradeUnit(unit, unit->GetSupplyChoice());
}

// --- the transporter -------------------------------------------------------------------------------------

LevelTransporter::LevelTransporter(TransporterUnit* unit) : unit_(unit)
{
}

TransporterUnit* LevelTransporter::GetUnit() const
{
    return unit_.Get();
}

// The caller receives an object made with new and owns it. The unit is activated only after its
// path is set.
LevelTransporter* LevelTransporter::Create(Entity* startFlag)
{
    TransporterUnit* unit = TransporterUnit::Create();
    if (!unit)
        return nullptr;
    auto* transporter = new LevelTransporter(unit);
    if (!unit->SetPath(startFlag)) {
        // The unit must go before the adapter is deleted, because LevelTransporter has no
        // destructor of its own to remove it.
        transporter->DeleteEntity();
        delete transporter;
        return nullptr;
    }
    unit->SetActive(true);
    return transporter;
}

void LevelTransporter::ResetOnPath()
{
    if (TransporterUnit* unit = unit_.Get()) {
        unit->ResetOnPath();
        // Activated again after the reset, so the transporter sets off at once, as after Create.
        unit->SetActive(true);
    }
}

void LevelTransporter::Update()
{
    if (TransporterUnit* unit = unit_.Get(); unit && !unit->IsDestroyed())
        unit->Update();
}

// The output is written only when true is returned; a destroyed transporter has no position to
// give.
bool LevelTransporter::GetPosition(Vector& out) const
{
    const TransporterUnit* unit = unit_.Get();
    const Entity* entity = unit && !unit->IsDestroyed() ? unit->GetEntity() : nullptr;
    if (!entity)
        return false;
    out = entity->GetGlobalPosition();
    return true;
}

bool LevelTransporter::HasArrived() const
{
    const TransporterUnit* unit = unit_.Get();
    return unit && unit->HasArrived();
}

bool LevelTransporter::AttachEscortObject(const Entity* object)
{
    TransporterUnit* unit = unit_.Get();
    return unit && unit->AttachEscortObject(object);
}

int LevelTransporter::CountActiveEscortObjects() const
{
    const TransporterUnit* unit = unit_.Get();
    return unit ? unit->CountActiveEscortObjects() : 0;
}

void LevelTransporter::DeleteEntity()
{
    TransporterUnit* unit = unit_.Get();
    if (!unit)
        return;
    // A unit with an entity is removed by destroying that entity, and only one without is deleted
    // directly; doing both would free it twice. Clearing the pointer makes a second call harmless.
    if (Entity* entity = unit->GetEntity())
        gEntityManager.DestroyEntity(entity);
    else
        delete unit;
    unit_ = nullptr;
}

// False means there was no unit or serialization failed. With no unit nothing is written, so the
// caller must not expect a record in the file. ReadState fills an existing unit and does not
// create one.
bool LevelTransporter::WriteState(FileWriter& out) const
{
    const TransporterUnit* unit = unit_.Get();
    return unit && SolidSerializeToFileWriter(*unit, out, 0);
}

bool LevelTransporter::ReadState(FileReader& in)
{
    TransporterUnit* unit = unit_.Get();
    return unit && SolidDeserializeFromFileReader(*unit, in, 0);
}
