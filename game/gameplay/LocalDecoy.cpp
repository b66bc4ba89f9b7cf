/*
 * Gives the base entity its decoy type, family flag and hit points, and lists the five fields that
 * reflection reads and writes by name.
 */
#include "game/gameplay/LocalDecoy.h"

#include "core/reflection/PropertyTemplates.h"

LocalDecoy::LocalDecoy()
{
    type_ = UNIT_LOCAL_DECOY;
    // Or-ed in, so that flags set by the base constructor stay.
    familyFlags_ |= GAMEENTITY_DECOY_TARGET;
    hp_ = 1.0f;
    maxHp_ = 1.0f;
}

TOVRIN_CLASS_DESCRIPTOR(LocalDecoy, "LocalDecoy", GameEntity)
{
    using C = LocalDecoy;
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_, PROPERTYFLAG_IDENTITY));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("InsideSmoke", &C::insideSmoke_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("InsideCloak", &C::insideCloak_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("ValueForTowers", &C::valueForTowers_));
}
