#pragma once
// LuaParamPropertyDescriptor: a property of a script-defined action class,
// one per parameter the script declared (bool, int, float or string). It
// has the type id, text and binary forms of the standard property of its
// type, but its value lives in the action's parameter records: reading
// takes the first record of its type whose name equals the property's
// (case-sensitive), or the zero value (false, 0, 0.0, empty text) when the
// action has none; writing stores into that record and does nothing when
// there is none. An object that is no LuaSequenceAction reads as the zero
// value and is never written.
//
// Made by SequenceActionFactory::AddLuaSequenceActionParam; owned by the
// class's descriptor. Application thread only.

#include "core/reflection/PropertyKinds.h"
#include "core/reflection/PropertyTemplates.h"

template <class Kind>
class LuaParamPropertyDescriptor : public ScalarProperty<Kind> {
public:
    using View = typename Kind::View;

    explicit LuaParamPropertyDescriptor(const char* name) : ScalarProperty<Kind>(name, 0, nullptr) {}

    View GetValue(const void* object) const override;
    void SetValue(void* object, View value) const override;
};

using LuaBoolParamProperty = LuaParamPropertyDescriptor<PropertyKinds::Byte<PROPERTY_BOOL, bool>>;
using LuaIntParamProperty = LuaParamPropertyDescriptor<PropertyKinds::Number<PROPERTY_INT, int32_t>>;
using LuaFloatParamProperty = LuaParamPropertyDescriptor<PropertyKinds::Number<PROPERTY_FLOAT, float>>;
using LuaStringParamProperty = LuaParamPropertyDescriptor<PropertyKinds::String>;

// The descriptor of a parameter of that type (PROPERTY_BOOL, _INT, _FLOAT,
// _STRING); null for any other type.
PropertyDescriptor* MakeLuaParamProperty(const char* name, PropertyType type);

extern template class LuaParamPropertyDescriptor<PropertyKinds::Byte<PROPERTY_BOOL, bool>>;
extern template class LuaParamPropertyDescriptor<PropertyKinds::Number<PROPERTY_INT, int32_t>>;
extern template class LuaParamPropertyDescriptor<PropertyKinds::Number<PROPERTY_FLOAT, float>>;
extern template class LuaParamPropertyDescriptor<PropertyKinds::String>;
