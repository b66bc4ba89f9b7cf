#include "sequences/SequenceActionFactory.h"

#include "sequences/LuaParamPropertyDescriptor.h"
#include "sequences/LuaSequenceAction.h"
#include "sequences/SequenceAction.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

#include <cstring>

SequenceActionFactory gSequenceActionFactory;

namespace {

// A script class of a catalogue that was cleared: its ClassFactory entry
// stays (the factory forgets nothing), so registering the name again takes
// that entry back instead of adding a second one nobody would reach.
struct RetiredClass {
    OwnedText name;
    int classIndex = -1;
};

struct Catalogue {
    bool ready = true;
    bool outdated = true;
    DynArray<SequenceActionClassEntry*> entries;
    DynArray<NameString> sourceNames;
    DynArray<RetiredClass> retired;

    ~Catalogue() { Empty(); }
    void Empty()
    {
        for (SequenceActionClassEntry* entry : entries) {
            for (LuaSequenceAction* action : entry->liveInstances)
                action->Detach();
            if (entry->scriptDefined) {
                RetiredClass& gone = retired.AddDefault();
                gone.name = entry->className;
                gone.classIndex = entry->classIndex;
            }
            if (entry->descriptor) {
                ClassRegistry::Remove(entry->descriptor);
                delete entry->descriptor;
            }
            delete entry;
        }
        entries.Release();
        sourceNames.Release();
    }
    int RetiredIndex(const char* className) const
    {
        for (const RetiredClass& gone : retired)
            if (std::strcmp(gone.name.c_str(), className) == 0)
                return gone.classIndex;
        return -1;
    }
};

// Built on first use, so registrations of any translation unit find it ready.
Catalogue& Instance()
{
    static Catalogue catalogue;
    return catalogue;
}

SequenceActionClassEntry* Find(const char* className)
{
    if (!className)
        return nullptr;
    for (SequenceActionClassEntry* entry : Instance().entries)
        if (std::strcmp(entry->className.c_str(), className) == 0)
            return entry;
    return nullptr;
}

// The descriptor's base: the named script class, else SequenceAction. A
// native base keeps its name in the entry (the parameter walk stops there)
// but not in the descriptor: its properties sit at members a script action
// does not have.
const char* DescriptorBaseName(const SequenceActionClassEntry& entry)
{
    const SequenceActionClassEntry* base = Find(entry.baseClassName.Get());
    return base && base->scriptDefined ? base->className.Get() : "SequenceAction";
}

void Describe(SequenceActionClassEntry& entry)
{
    entry.descriptor = new ClassDescriptor;
    // The descriptor names its class by the entry's own copy.
    entry.descriptor->SetNames(entry.className.Get(), DescriptorBaseName(entry));
    entry.descriptor->SetFactoryIndex(entry.classIndex);
}

// The descriptors of a script class and its script bases, up to SequenceAction.
DynArray<const ClassDescriptor*> ScriptChain(const SequenceActionClassEntry& entry)
{
    DynArray<const ClassDescriptor*> chain;
    const ClassDescriptor* root = SequenceAction::GetStaticClassDescriptor();
    for (const ClassDescriptor* c = entry.descriptor; c && c != root; c = c->GetBaseClass())
        chain.Add(c);
    return chain;
}

bool Declares(const DynArray<const ClassDescriptor*>& chain, const char* name, PropertyType type)
{
    for (const ClassDescriptor* c : chain)
        for (const PropertyDescriptor* property : c->GetOwnProperties())
            if (property->GetType() == type && std::strcmp(property->GetName() ? property->GetName() : "", name) == 0)
                return true;
    return false;
}

// One instance to the chain's parameters: records the chain no longer
// declares (by name and type) go, declared ones it lacks are appended with a
// zero value, the others keep their values and order.
void Adapt(LuaSequenceAction& action, const DynArray<const ClassDescriptor*>& chain)
{
    DynArray<NameString> stale;
    for (int p = 0; p < action.GetParamCount(); ++p) {
        const LuaSequenceActionParam& param = action.GetParam(p);
        if (!Declares(chain, param.name.c_str(), param.type) && stale.Find(param.name) < 0)
            stale.Add(param.name);
    }
    for (const NameString& name : stale)
        action.RemoveParamsNamed(name.c_str());
    for (const ClassDescriptor* c : chain) {
        for (const PropertyDescriptor* property : c->GetOwnProperties()) {
            const PropertyType type = property->GetType();
            if (type != PROPERTY_BOOL && type != PROPERTY_INT && type != PROPERTY_FLOAT && type != PROPERTY_STRING)
                continue;
            if (!action.FindParam(type, property->GetName()))
                action.AddParam(property->GetName(), type);
        }
    }
}

}  // namespace

int SequenceActionFactory::Register(const char* className)
{
    auto* entry = new Entry;
    entry->classIndex = ClassFactory::GetClassIndex(className);
    entry->className.Set(className);
    Instance().entries.Add(entry);
    return entry->classIndex;
}

int SequenceActionFactory::RegisterLuaSequenceActionClass(const char* className, const char* baseClassName,
                                                          bool instant, const char* sourceName)
{
    if (!className || !*className) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "RegisterLuaSequenceActionClass: a class needs a name");
        return -1;
    }
    Catalogue& catalogue = Instance();
    if (const Entry* existing = Find(className))
        return existing->classIndex;
    int classIndex = catalogue.RetiredIndex(className);
    if (classIndex < 0) {
        // A script may not take the name of an engine class: the class
        // registry looks names up ignoring case, the class factory exactly.
        if (ClassRegistry::Find(className) || ClassFactory::GetClassIndex(className) >= 0) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT,
                                 "RegisterLuaSequenceActionClass: %s is the name of another class; not registered",
                                 className);
            return -1;
        }
        classIndex = ClassFactory::Register(className, &SequenceActionFactory::CreateScriptAction);
    }
    auto* entry = new Entry;
    entry->classIndex = classIndex;
    entry->className.Set(className);
    entry->instant = instant;
    entry->scriptDefined = true;
    entry->baseClassName.Set(Find(baseClassName) ? baseClassName : "SequenceAction");
    if (sourceName && *sourceName) {
        const NameString source(sourceName);
        entry->sourceIndex = catalogue.sourceNames.Find(source);
        if (entry->sourceIndex < 0) {
            catalogue.sourceNames.Add(source);
            entry->sourceIndex = catalogue.sourceNames.Count() - 1;
        }
    }
    Describe(*entry);
    catalogue.entries.Add(entry);
    return entry->classIndex;
}

void SequenceActionFactory::AddLuaSequenceActionParam(int classIndex, const char* name, const char* typeName)
{
    Entry* entry = FindEntryByIndex(classIndex);
    PropertyType type = PROPERTY_BOOL;
    // A native class has no descriptor of ours to declare the parameter in.
    if (!entry || !entry->descriptor || !name || !*name || !LuaSequenceActionParam::TypeOfName(typeName, type))
        return;
    DynArray<OwnedText>* lists[] = {&entry->boolParams, &entry->intParams, &entry->floatParams, &entry->stringParams};
    const int list = type == PROPERTY_BOOL ? 0 : type == PROPERTY_INT ? 1 : type == PROPERTY_FLOAT ? 2 : 3;
    lists[list]->Add(OwnedText(name));
    entry->descriptor->AddProperty(MakeLuaParamProperty(name, type));
}

void SequenceActionFactory::AddSequenceActionLookupParamName(int classIndex, const char* name)
{
    Entry* entry = FindEntryByIndex(classIndex);
    if (!entry)
        return;
    const OwnedText lookup(name);  // empty and null are the same (null) text
    if (entry->lookupParams.Find(lookup) < 0)
        entry->lookupParams.Add(lookup);
}

void SequenceActionFactory::BeginLuaActionsSync()
{
    DynArray<Entry*>& entries = Instance().entries;
    // Derived classes' descriptors go before their bases'.
    for (int i = entries.Count() - 1; i >= 0; --i) {
        Entry* entry = entries[i];
        if (!entry->scriptDefined || !entry->descriptor)
            continue;
        ClassRegistry::Remove(entry->descriptor);
        delete entry->descriptor;
        entry->descriptor = nullptr;
    }
    // Bases are registered before the classes naming them, so each finds
    // its base's new descriptor.
    for (Entry* entry : entries) {
        if (!entry->scriptDefined)
            continue;
        Describe(*entry);
        entry->boolParams.Release();
        entry->intParams.Release();
        entry->floatParams.Release();
        entry->stringParams.Release();
    }
}

void SequenceActionFactory::EndLuaActionsSync()
{
    for (Entry* entry : Instance().entries) {
        if (!entry->scriptDefined || entry->liveInstances.IsEmpty())
            continue;
        const DynArray<const ClassDescriptor*> chain = ScriptChain(*entry);
        for (LuaSequenceAction* action : entry->liveInstances)
            Adapt(*action, chain);
    }
}

bool SequenceActionFactory::IsOutdated()
{
    return Instance().outdated;
}

void SequenceActionFactory::SetOutdated(bool outdated)
{
    Instance().outdated = outdated;
}

RTTIPropertiesBase* SequenceActionFactory::CreateScriptAction(int classIndex)
{
    if (classIndex < 0)
        return nullptr;
    for (Entry* entry : Instance().entries)
        if (entry->scriptDefined && entry->classIndex == classIndex)
            return new LuaSequenceAction(*entry);
    return nullptr;
}

void SequenceActionFactory::Clear()
{
    Instance().Empty();
}

bool SequenceActionFactory::IsReady()
{
    return Instance().ready;
}

int SequenceActionFactory::GetEntryCount()
{
    return Instance().entries.Count();
}

SequenceActionFactory::Entry* SequenceActionFactory::GetEntry(int index)
{
    const DynArray<Entry*>& entries = Instance().entries;
    return index >= 0 && index < entries.Count() ? entries[index] : nullptr;
}

SequenceActionFactory::Entry* SequenceActionFactory::FindEntry(const char* className)
{
    return Find(className);
}

SequenceActionFactory::Entry* SequenceActionFactory::FindEntryByIndex(int classIndex)
{
    if (classIndex < 0)
        return nullptr;
    for (Entry* entry : Instance().entries)
        if (entry->classIndex == classIndex)
            return entry;
    return nullptr;
}

int SequenceActionFactory::GetSourceCount()
{
    return Instance().sourceNames.Count();
}

const char* SequenceActionFactory::GetSourceName(int index)
{
    const DynArray<NameString>& names = Instance().sourceNames;
    return index >= 0 && index < names.Count() ? names[index].Get() : nullptr;
}
