#pragma once
// The one way to declare a reflected class. In the class body, one line:
//
//   class SequenceActionDamageTower : public SequenceAction {
//   public:
//       TOVRIN_REFLECTED_CLASS(SequenceActionDamageTower)
//       void OnBegin(Sequence* sequence, bool skipping) override;
//       ...
//   };
//
// (TOVRIN_REFLECTED_RECORD for a plain record that is no RTTIPropertiesBase:
// the same without the virtual), and in the source, the descriptor - the
// registered name, the reflected base (ReflectionRoot for none) and the
// properties in the order of the binary form:
//
//   TOVRIN_CLASS_DESCRIPTOR(SequenceActionDamageTower, "SequenceActionDamageTower", SequenceAction)
//   {
//       using C = SequenceActionDamageTower;
//       descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Tower", &C::tower_));
//   }
//
// The descriptor is built on the first call of GetStaticClassDescriptor (its
// base first) and enters the ClassRegistry then. Whether and how a class is
// created by name is no part of it: the module's registration list gives the
// creator (ClassDescriptor.h, RegisterClasses), so a program that only cooks
// a class's data may register a class of the same layout without its
// behaviour.
//
// Descriptors are built on the main thread, before the threads start, and
// are only read afterwards, from any thread.

class ClassDescriptor;

// The base of a class that has no reflected base.
struct ReflectionRoot {
    static ClassDescriptor* GetStaticClassDescriptor() { return nullptr; }
};

// Builds a descriptor: stores it in slot first (so that a property may name
// the class itself), names it, links it to base (null: a root) and enters it
// in the ClassRegistry, then lets declareProperties add the properties.
ClassDescriptor* DescribeClass(ClassDescriptor*& slot, const char* className, const ClassDescriptor* base,
                               void (*declareProperties)(ClassDescriptor*));

#define TOVRIN_REFLECTED_RECORD(Class)                                                                                 \
    static ClassDescriptor* GetStaticClassDescriptor();                                                                \
    static void DeclareProperties(ClassDescriptor* descriptor);

#define TOVRIN_REFLECTED_CLASS(Class)                                                                                  \
    TOVRIN_REFLECTED_RECORD(Class)                                                                                     \
    const ClassDescriptor* GetClassDescriptor() const override                                                         \
    {                                                                                                                  \
        return GetStaticClassDescriptor();                                                                             \
    }

#define TOVRIN_CLASS_DESCRIPTOR(Class, className, Base)                                                                \
    ClassDescriptor* Class::GetStaticClassDescriptor()                                                                 \
    {                                                                                                                  \
        static ClassDescriptor* descriptor = nullptr;                                                                  \
        return descriptor ? descriptor                                                                                 \
                          : DescribeClass(descriptor, className, Base::GetStaticClassDescriptor(),                     \
                                          &Class::DeclareProperties);                                                  \
    }                                                                                                                  \
    void Class::DeclareProperties([[maybe_unused]] ClassDescriptor* descriptor)
