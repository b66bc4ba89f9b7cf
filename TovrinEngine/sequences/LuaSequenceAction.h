#pragma once
// LuaSequenceAction: an action of a class that a script defined
// (SequenceActionFactory::RegisterLuaSequenceActionClass). It does nothing of
// its own and lasts its Time, like a plain SequenceAction; what it adds are
// its parameters, one typed record per parameter of its class and of the
// script classes it derives from, which the class's descriptor reaches
// (LuaParamPropertyDescriptor.h). It answers its class's descriptor and name.
//
// Made by SequenceActionFactory::CreateScriptAction only; it stays in its
// class's list of live instances for its whole life, so that redefining
// the class adapts it. Application thread only.

#include "sequences/SequenceAction.h"

#include "core/containers/DynArray.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/text/NameString.h"

#include <cstdint>

struct SequenceActionClassEntry;

// One parameter of a script action: its name, its type and its value.
struct LuaSequenceActionParam {
    NameString name;
    PropertyType type = PROPERTY_BOOL;  // PROPERTY_BOOL, _INT, _FLOAT or _STRING
    bool boolValue = false;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    OwnedText stringValue;  // null when empty

    // "bool", "int", "float" or "string".
    const char* GetTypeName() const;
    // The type of a type name; false for any other name.
    static bool TypeOfName(const char* typeName, PropertyType& type);
};

class LuaSequenceAction : public SequenceAction {
public:
    // Time 0 for an instant class, else 1 s; the parameters of the class
    // and its script bases with zero values; enters the class's live list.
    explicit LuaSequenceAction(SequenceActionClassEntry& entry);
    // Leaves the live list and frees its parameter records.
    ~LuaSequenceAction() override;

    // The class's descriptor and name (SequenceAction's once detached).
    const ClassDescriptor* GetClassDescriptor() const override;
    const char* GetClassName() const override;

    // --- parameters ---------------------------------------------------------------------
    int GetParamCount() const { return params_.Count(); }
    LuaSequenceActionParam& GetParam(int index) const { return *params_[index]; }
    // The first record of that type and name (exact); null when none.
    LuaSequenceActionParam* FindParam(PropertyType type, const char* name) const;
    // The first record of that name whatever its type; null when none.
    LuaSequenceActionParam* FindParamNamed(const char* name) const;
    // Appends a record with a zero value.
    void AddParam(const char* name, PropertyType type);
    // Removes every record of that name, keeping the order of the others.
    void RemoveParamsNamed(const char* name);

    // --- its class ------------------------------------------------------------------------
    SequenceActionClassEntry* GetEntry() const { return entry_; }
    // The catalogue is going: the action no longer names its class.
    void Detach() { entry_ = nullptr; }

private:
    DynArray<LuaSequenceActionParam*> params_;
    SequenceActionClassEntry* entry_ = nullptr;
};
