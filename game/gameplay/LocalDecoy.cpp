#include "game/gameplay/LocalDecoy.h"

#include "core/reflection/PropertyTemplates.h"

LocalDecoy::LocalDecoy()
{
    type_ = UNIT_LOCAL_DECOY;
    familyFlags_ |= GAMEENTITY_DECOY_TARGET;
    hp_ = 1.0f;
    maxHp_ = 1.0f;
}

ClassDescriptor* LocalDecoy::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = LocalDecoy;
    descriptor = DeclareClass(className ? className : "LocalDecoy", GameEntity::GetStaticClassDescriptor(),
                              &CreateReflectedObject<C>);
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_, PROPERTYFLAG_IDENTITY));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("InsideSmoke", &C::insideSmoke_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("InsideCloak", &C::insideCloak_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("ValueForTowers", &C::valueForTowers_));
    return descriptor;
}

static const ClassRegistration registerLocalDecoy(&LocalDecoy::GetStaticClassDescriptor);
