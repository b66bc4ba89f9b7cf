/*
 * Implements sequence actions whose class and parameters are declared by a script, and the
 * properties that expose those parameters. An action builds its parameter records from its
 * catalogue entry and the entry's script bases, and stays listed in the entry's live instances
 * until it is destroyed. A property holds no value: it finds the action behind the object and
 * looks up the record by type and name on each access.
 */
#include "sequences/LuaSequenceAction.h"

#include "sequences/LuaParamPropertyDescriptor.h"
#include "sequences/SequenceActionFactory.h"

#include "core/reflection/ClassDescriptor.h"

#include <cstring>

// --- LuaSequenceActionParam ---------------------------------------------------------------

const char* LuaSequenceActionParam::GetTypeName() const
{
    // Any type other than the first three is named "string".
    switch (type) {
    case PROPERTY_BOOL: return "bool";
    case PROPERTY_INT: return "int";
    case PROPERTY_FLOAT: return "float";
    default: return "string";
    }
}

// The match is case-sensitive, so "Int" is refused; on failure type keeps its former value.
bool LuaSequenceActionParam::TypeOfName(const char* typeName, PropertyType& type)
{
    if (!typeName)
        return false;
    static const struct {
        const char* name;
        PropertyType type;
    } kTypes[] = {
        {"bool", PROPERTY_BOOL},
        {"int", PROPERTY_INT},
        {"float", PROPERTY_FLOAT},
        {"string", PROPERTY_STRING},
    };
    for (const auto& known : kTypes) {
        if (std::strcmp(known.name, typeName) == 0) {
            type = known.type;
            return true;
        }
    }
    return false;
}

// --- LuaSequenceAction ----------------------------------------------------------------------

namespace {

// The empty test comes first because an empty text may hold null, which strcmp must not receive.
bool IsRootName(const OwnedText& name)
{
    return name.IsEmpty() || std::strcmp(name.Get(), "SequenceAction") == 0;
}

}  // namespace

LuaSequenceAction::LuaSequenceAction(SequenceActionClassEntry& entry) : entry_(&entry)
{
    SetTime(entry.instant ? 0.0f : 1.0f);
    // The class's own parameters first, then each script base's, by type.
    // A base is registered before the classes naming it, so the chain ends;
    // the bound only guards against a catalogue that was tampered with.
    const SequenceActionClassEntry* current = &entry;
    // With 3 entries the loop makes at most 4 rounds. It also ends when a base is not found and
    // current becomes null.
    for (int depth = 0; current && depth <= SequenceActionFactory::GetEntryCount(); ++depth) {
        const struct {
            const DynArray<OwnedText>& names;
            PropertyType type;
        } lists[] = {
            {current->boolParams, PROPERTY_BOOL},
            {current->intParams, PROPERTY_INT},
            {current->floatParams, PROPERTY_FLOAT},
            {current->stringParams, PROPERTY_STRING},
        };
        // Names are not checked for duplicates. If a class and its base both declare an int
        // "count", two records exist, and FindParam answers the class's own because it was added
        // first.
        for (const auto& list : lists)
            for (const OwnedText& name : list.names)
                AddParam(name.Get(), list.type);
        if (IsRootName(current->baseClassName))
            break;
        current = SequenceActionFactory::FindEntry(current->baseClassName.Get());
    }
    // The entry keeps a bare pointer, which the destructor must take out again.
    entry.liveInstances.Add(this);
}

LuaSequenceAction::~LuaSequenceAction()
{
    // Without an entry there is no list to leave. Walking from the end keeps the remaining indices
    // valid after RemoveAt.
    if (entry_) {
        DynArray<LuaSequenceAction*>& live = entry_->liveInstances;
        for (int i = live.Count() - 1; i >= 0; --i)
            if (live[i] == this)
                live.RemoveAt(i);
    }
    for (LuaSequenceActionParam* param : params_)
        delete param;
}

const ClassDescriptor* LuaSequenceAction::GetClassDescriptor() const
{
    // An action whose entry is null or has no descriptor yet reports the descriptor of plain
    // SequenceAction.
    if (entry_ && entry_->descriptor)
        return entry_->descriptor;
    return SequenceAction::GetStaticClassDescriptor();
}

// The text belongs to the entry, so it is valid no longer than the entry's name.
const char* LuaSequenceAction::GetClassName() const
{
    return entry_ ? entry_->className.c_str() : SequenceAction::GetClassName();
}

// A null name is treated as empty text. The result is the action's own record, not a copy, and can
// be changed even though the method is const; SetValue depends on this.
LuaSequenceActionParam* LuaSequenceAction::FindParam(PropertyType type, const char* name) const
{
    for (LuaSequenceActionParam* param : params_)
        if (param->type == type && std::strcmp(param->name.c_str(), name ? name : "") == 0)
            return param;
    return nullptr;
}

// Ignores the type, so among records sharing a name the earliest wins: within one class a bool
// comes before a string.
LuaSequenceActionParam* LuaSequenceAction::FindParamNamed(const char* name) const
{
    for (LuaSequenceActionParam* param : params_)
        if (std::strcmp(param->name.c_str(), name ? name : "") == 0)
            return param;
    return nullptr;
}

void LuaSequenceAction::AddParam(const char* name, PropertyType type)
{
    auto* param = new LuaSequenceActionParam;
    param->name = name;
    param->type = type;
    params_.Add(param);
}

// Removes matches of all types, and pointers to those records become invalid. The name must not be
// a record's own text, because the loop goes on comparing after that record is deleted.
void LuaSequenceAction::RemoveParamsNamed(const char* name)
{
    // Going backwards misses nothing: if records 1 and 2 both match, removing 1 first would move 2
    // into its place and a forward loop would step past it.
    for (int i = params_.Count() - 1; i >= 0; --i) {
        if (std::strcmp(params_[i]->name.c_str(), name ? name : "") == 0) {
            delete params_[i];
            params_.RemoveAt(i);
        }
    }
}

// --- LuaParamPropertyDescriptor -------------------------------------------------------------

namespace {

// The void pointer must be the address of the RTTIPropertiesBase part, since the first cast
// adjusts nothing. The dynamic_cast then gives null for other kinds of object.
LuaSequenceActionParam* ParamOf(const void* object, PropertyType type, const char* name)
{
    if (!object)
        return nullptr;
    const auto* action = dynamic_cast<const LuaSequenceAction*>(static_cast<const RTTIPropertiesBase*>(object));
    return action ? action->FindParam(type, name) : nullptr;
}

// One branch is compiled for each Kind, so the returned member fits that Kind's View; Store
// mirrors the same choice.
template <class Kind>
typename Kind::View ValueOf(const LuaSequenceActionParam& param)
{
    if constexpr (Kind::kType == PROPERTY_BOOL)
        return param.boolValue;
    else if constexpr (Kind::kType == PROPERTY_INT)
        return param.intValue;
    else if constexpr (Kind::kType == PROPERTY_FLOAT)
        return param.floatValue;
    else
        return param.stringValue.Get();
}

template <class Kind>
void Store(LuaSequenceActionParam& param, typename Kind::View value)
{
    if constexpr (Kind::kType == PROPERTY_BOOL)
        param.boolValue = value;
    else if constexpr (Kind::kType == PROPERTY_INT)
        param.intValue = value;
    else if constexpr (Kind::kType == PROPERTY_FLOAT)
        param.floatValue = value;
    else
        param.stringValue.Set(value);  // an empty text stores null
}

}  // namespace

template <class Kind>
typename LuaParamPropertyDescriptor<Kind>::View LuaParamPropertyDescriptor<Kind>::GetValue(const void* object) const
{
    // Looked up anew on each call, so records may be added or removed between calls without
    // leaving a stale pointer here. GetName needs this-> because the base class depends on Kind.
    const LuaSequenceActionParam* param = ParamOf(object, Kind::kType, this->GetName());
    if (param)
        return ValueOf<Kind>(*param);
    return View{};
}

template <class Kind>
void LuaParamPropertyDescriptor<Kind>::SetValue(void* object, View value) const
{
    if (LuaSequenceActionParam* param = ParamOf(object, Kind::kType, this->GetName()))
        Store<Kind>(*param, value);
}

// The header declares these four as extern templates and the member bodies are in this file, so a
// further Kind needs a line in both places.
template class LuaParamPropertyDescriptor<PropertyKinds::Byte<PROPERTY_BOOL, bool>>;
template class LuaParamPropertyDescriptor<PropertyKinds::Number<PROPERTY_INT, int32_t>>;
template class LuaParamPropertyDescriptor<PropertyKinds::Number<PROPERTY_FLOAT, float>>;
template class LuaParamPropertyDescriptor<PropertyKinds::String>;

// A further parameter type needs a case here as well as in GetTypeName, TypeOfName, the
// constructor's lists, ValueOf and Store.
PropertyDescriptor* MakeLuaParamProperty(const char* name, PropertyType type)
{
    switch (type) {
    case PROPERTY_BOOL: return new LuaBoolParamProperty(name);
    case PROPERTY_INT: return new LuaIntParamProperty(name);
    case PROPERTY_FLOAT: return new LuaFloatParamProperty(name);
    case PROPERTY_STRING: return new LuaStringParamProperty(name);
    default: return nullptr;
    }
}
