#include "sequences/SequenceActionFactory.h"

#include "sequences/SequenceAction.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"

#include <cstring>

namespace {

struct Catalogue {
    bool ready = true;
    DynArray<SequenceActionFactory::Entry*> entries;
    DynArray<NameString> scriptTexts;
    SequenceActionFactory::ScriptActionCreator creator = nullptr;

    ~Catalogue() { Empty(); }
    void Empty()
    {
        for (SequenceActionFactory::Entry* entry : entries) {
            if (entry->descriptor) {
                ClassRegistry::Remove(entry->descriptor);
                delete entry->descriptor;
            }
            delete entry;
        }
        entries.Release();
        scriptTexts.Release();
    }
};

// Built on first use, so registrations of any translation unit find it ready.
Catalogue& Instance()
{
    static Catalogue catalogue;
    return catalogue;
}

SequenceActionFactory::Entry* Find(const char* className)
{
    if (!className)
        return nullptr;
    for (SequenceActionFactory::Entry* entry : Instance().entries)
        if (std::strcmp(entry->className.c_str(), className) == 0)
            return entry;
    return nullptr;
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

int SequenceActionFactory::RegisterScriptAction(const char* className, const char* baseClassName, uint32_t flag,
                                                const char* scriptText)
{
    if (!className || !*className)
        return -1;
    Catalogue& catalogue = Instance();
    if (Entry* existing = Find(className)) {
        existing->state = 0;
        return existing->classIndex;
    }
    auto* entry = new Entry;
    entry->className.Set(className);
    entry->scriptDefined = true;
    entry->scriptFlag = flag;
    const Entry* base = Find(baseClassName);
    entry->baseClassName.Set(base ? baseClassName : "SequenceAction");
    if (scriptText && *scriptText) {
        const NameString text(scriptText);
        entry->scriptTextIndex = catalogue.scriptTexts.Find(text);
        if (entry->scriptTextIndex < 0) {
            catalogue.scriptTexts.Add(text);
            entry->scriptTextIndex = catalogue.scriptTexts.Count() - 1;
        }
    }
    entry->classIndex = ClassFactory::Register(className, &SequenceActionFactory::CreateScriptAction);
    // The descriptor names its class by the entry's own copies.
    entry->descriptor = new ClassDescriptor;
    entry->descriptor->SetNames(entry->className.Get(), entry->baseClassName.Get());
    entry->descriptor->SetFactoryIndex(entry->classIndex);
    catalogue.entries.Add(entry);
    return entry->classIndex;
}

RTTIPropertiesBase* SequenceActionFactory::CreateScriptAction(int classIndex)
{
    if (classIndex < 0)
        return nullptr;
    Catalogue& catalogue = Instance();
    for (const Entry* entry : catalogue.entries) {
        if (!entry->scriptDefined || entry->classIndex != classIndex)
            continue;
        if (!catalogue.creator) {
            gConsole.PrintErrorf(CHANNEL_DATA,
                                 "SequenceActionFactory: the script action %s cannot be made without the script layer",
                                 entry->className.c_str());
            return nullptr;
        }
        return catalogue.creator(*entry);
    }
    return nullptr;
}

void SequenceActionFactory::SetScriptActionCreator(ScriptActionCreator creator)
{
    Instance().creator = creator;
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

const SequenceActionFactory::Entry* SequenceActionFactory::GetEntry(int index)
{
    const DynArray<Entry*>& entries = Instance().entries;
    return index >= 0 && index < entries.Count() ? entries[index] : nullptr;
}

const SequenceActionFactory::Entry* SequenceActionFactory::FindEntry(const char* className)
{
    return Find(className);
}

int SequenceActionFactory::GetScriptTextCount()
{
    return Instance().scriptTexts.Count();
}

const char* SequenceActionFactory::GetScriptText(int index)
{
    const DynArray<NameString>& texts = Instance().scriptTexts;
    return index >= 0 && index < texts.Count() ? texts[index].Get() : nullptr;
}
