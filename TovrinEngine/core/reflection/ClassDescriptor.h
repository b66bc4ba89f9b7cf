#pragma once
// The run-time description of one reflected class: its name, its base, its
// own properties in declaration order (the order of the binary form), a
// name-sorted index of them for lookups, and the flattened class list (the
// class and all its ancestors sorted by class name, case-insensitively).
//
// The flattened list, not the depth, fixes the order of a payload: a
// GameConfig (on EngineConfig on CoreConfig) writes CoreConfig's values,
// then EngineConfig's, then GameConfig's; a "MeshEntity" on "Entity" writes
// Entity's first. Writers and readers walk the same list.
//
// The layout signature is a 32-bit digest of every declared property of the
// class and its ancestors (names, type ids, flags, order, counts, and the
// layout of embedded classes), but not of member offsets or default values.
// A checked file whose signature differs was written by a program whose
// classes differ, and is refused.
//
// Descriptors are built on the main thread (ReflectedClass.h: the one
// declaration form; RegisterClasses below: the modules' lists) before the
// threads start, and only read afterwards, from any thread, without locks.

#include "core/containers/DynArray.h"
#include "core/reflection/ReflectedClass.h"

#include <cstdint>

class BinaryReader;
class FileReader;
class PropertyDescriptor;
class RTTIPropertiesBase;

class ClassDescriptor {
public:
    ClassDescriptor() = default;
    // Deletes the owned properties.
    ~ClassDescriptor();
    ClassDescriptor(const ClassDescriptor&) = delete;
    ClassDescriptor& operator=(const ClassDescriptor&) = delete;

    // --- declaring ---------------------------------------------------------------
    // Stores the name (not copied: static text, or text that outlives the
    // descriptor), puts the class into its own flattened list, takes the base
    // from the registry (a name nobody bears leaves the class a root) and adds
    // the descriptor to the registry.
    void SetNames(const char* className, const char* baseClassName);
    // Stores the base (may be null) and merges its ancestors into the
    // flattened class list by name.
    void SetBaseClass(ClassDescriptor* base);
    void SetFactoryIndex(int index) { factoryIndex_ = index; }
    // Appends a property (owned from now on) and folds its type id, flags and
    // name into the layout seed.
    void AddProperty(PropertyDescriptor* property);

    // --- queries -------------------------------------------------------------------
    const char* GetName() const { return className_; }
    ClassDescriptor* GetBaseClass() const { return base_; }
    int GetFactoryIndex() const { return factoryIndex_; }
    uint32_t GetLayoutSeed() const { return layoutSeed_; }
    const DynArray<PropertyDescriptor*>& GetOwnProperties() const { return ownProperties_; }
    const DynArray<ClassDescriptor*>& GetClassList() const { return classList_; }
    // True when this class is other or derives from it.
    bool IsKindOf(const ClassDescriptor* other) const;
    // Case-insensitive lookups; null when absent (and for a null name).
    PropertyDescriptor* FindOwnProperty(const char* name) const;
    // This class first, then its base, and so on up the chain.
    PropertyDescriptor* FindProperty(const char* name) const;

    // --- binary form ------------------------------------------------------------------
    // object: see PropertyDescriptor.h (an RTTIPropertiesBase address for
    // reflected classes, the record's address for plain records).
    // The payload of object: every class of the flattened list (only this
    // class under SERIALIZEFLAG_OWN_CLASS_ONLY). Null buffer measures.
    uint32_t WriteProperties(uint8_t* buffer, const void* object, uint32_t flags) const;
    // This class's own properties only.
    uint32_t WriteOwnProperties(uint8_t* buffer, const void* object, uint32_t flags) const;
    // Reads a payload at the reader's position (opening a load scope unless
    // SERIALIZEFLAG_NO_LOAD_SCOPE). False, with one console line, when the
    // payload ends early or holds a value that cannot be built; the object may
    // then be partly read.
    bool ReadProperties(BinaryReader& reader, void* object, uint32_t flags) const;
    // Records stored one after another with their own sizes: u32 size, then
    // that many payload bytes (none when 0). scratch keeps its storage for the
    // next call and has length 0 afterwards.
    bool ReadSizedProperties(FileReader& reader, DynArray<uint8_t>& scratch, void* object, uint32_t flags) const;

    // Every class of the flattened list, every own property in order.
    bool ArePropertiesEqual(const void* a, const void* b) const;
    uint32_t GetLayoutSignature(const void* object) const;

private:
    bool ReadOwnProperties(BinaryReader& reader, void* object, uint32_t flags) const;

    DynArray<PropertyDescriptor*> ownProperties_;
    DynArray<PropertyDescriptor*> propertyIndex_;  // by name, case-insensitive, stable
    const char* className_ = nullptr;
    int factoryIndex_ = -1;
    ClassDescriptor* base_ = nullptr;
    DynArray<ClassDescriptor*> classList_;  // this class and its ancestors, by name
    uint32_t layoutSeed_ = 0;
};

// Every descriptor by class name (case-insensitive). Descriptors still
// registered at exit are deleted then.
class ClassRegistry {
public:
    // Binary search; null when absent.
    static ClassDescriptor* Find(const char* className);
    // Inserted after every entry whose name compares less or equal.
    static void Add(ClassDescriptor* descriptor);
    // Removes the entry of that descriptor (script-declared classes that are
    // dropped); the caller deletes the descriptor.
    static void Remove(ClassDescriptor* descriptor);
    static const DynArray<ClassDescriptor*>& GetAll();
};

// Creates objects by class name (polymorphic lists, the content cooker).
class ClassFactory {
public:
    using Creator = RTTIPropertiesBase* (*)(int classIndex);

    // Answers the class index (the number of classes registered before).
    static int Register(const char* className, Creator creator);
    // Case-sensitive; null when no creator bears the name. Two creators under
    // one name: the first registered wins.
    static RTTIPropertiesBase* Create(const char* className);
    // -1 when absent.
    static int GetClassIndex(const char* className);
    static int GetClassCount();
    static const char* GetClassNameAt(int classIndex);
};

// The creator of a default-constructible reflected class.
template <class T>
RTTIPropertiesBase* CreateReflectedObject(int)
{
    return new T();
}

// One line of a module's registration list: the class's descriptor function
// and the creator the class is made by when named (null: the class is only
// described - a base, a record, an entity its template makes).
struct ReflectedClassEntry {
    ClassDescriptor* (*describe)();
    ClassFactory::Creator creator;
};

template <class T>
constexpr ReflectedClassEntry CreatableClass()
{
    return {&T::GetStaticClassDescriptor, &CreateReflectedObject<T>};
}

template <class T>
constexpr ReflectedClassEntry DescribedClass()
{
    return {&T::GetStaticClassDescriptor, nullptr};
}

// Runs a registration list in its order: builds each descriptor and gives
// each creator its ClassFactory entry under the descriptor's name. A class
// that already has an entry keeps it, so running a list twice (or two lists
// naming one class) changes nothing. Main thread, before the threads start.
void RegisterClasses(const ReflectedClassEntry* entries, int count);

template <int Count>
void RegisterClasses(const ReflectedClassEntry (&entries)[Count])
{
    RegisterClasses(entries, Count);
}
