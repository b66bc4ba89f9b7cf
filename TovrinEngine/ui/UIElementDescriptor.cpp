// The UIElement's descriptor (no properties of its own), apart from the
// element's behaviour in UIElement.cpp: a program that only reads UI data
// (the content tools) links no drawing, screen or renderer through it.

#include "ui/UIElement.h"

#include "core/reflection/ClassDescriptor.h"

TOVRIN_CLASS_DESCRIPTOR(UIElement, "UIElement", ReflectionRoot)
{
}
