#pragma once
// A property stored in one element of a fixed array member: records whose
// stored form is a run of same-kind values under their own names ("DamageAPC",
// "DamageCrawler", ...) keep them in an array indexed by a type, and declare
// one property per element:
//
//   for (int i = 0; i < kCount; ++i)
//       d->AddProperty(MakeArrayElementProperty<PROPERTY_FLOAT>(kNames[i], &C::damage, i));

#include "core/reflection/PropertyTemplates.h"

#include <cstddef>

template <class Class, class Kind, size_t N>
class ArrayElementProperty : public ScalarProperty<Kind> {
public:
    using Storage = typename Kind::Storage;
    using View = typename Kind::View;

    ArrayElementProperty(const char* name, uint32_t flags, Storage (Class::*member)[N], size_t index)
        : ScalarProperty<Kind>(name, flags, nullptr), member_(member), index_(index)
    {
    }
    View GetValue(const void* object) const override
    {
        return Kind::Get((PropertyDetail::ObjectAs<Class>(object)->*member_)[index_]);
    }
    void SetValue(void* object, View value) const override
    {
        Kind::Set((PropertyDetail::ObjectAs<Class>(object)->*member_)[index_], value);
    }

private:
    Storage (Class::*member_)[N];
    size_t index_;
};

template <PropertyType Type, class Class, class Member, size_t N>
PropertyDescriptor* MakeArrayElementProperty(const char* name, Member (Class::*member)[N], size_t index,
                                             uint32_t flags = 0)
{
    return new ArrayElementProperty<Class, PropertyKinds::KindOf<Type, Member>, N>(name, flags, member, index);
}
