#include "render/fonts/UIFontTable.h"

#include "core/base/GameConsole.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/text/TextUtils.h"

UIFontTable gUIFontTable;

TOVRIN_CLASS_DESCRIPTOR(UIFontDefinition, "UIFontDefinition", ReflectionRoot)
{
    using C = UIFontDefinition;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Font", &C::font_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Outline width", &C::outlineWidth_));
    d->AddProperty(MakeArrayProperty<PROPERTY_UNSIGNED_CHAR>("Supported sizes", &C::supportedSizes_));
}

TOVRIN_CLASS_DESCRIPTOR(UIFontTable, "UIFontTable", ReflectionRoot)
{
    using C = UIFontTable;
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Font definitions", &C::definitions_));
}

bool UIFontTable::Load()
{
    definitions_.Release();
    if (!LoadFromFile("Fonts", "Config", "Common", 0)) {
        definitions_.Release();
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES,
                        "UIFontTable: no font table (Common/Fonts.Config); text uses no sizes list");
        return false;
    }
    return true;
}

const UIFontDefinition* UIFontTable::FindDefinition(const char* font, uint32_t outlineWidth, bool matchOutline) const
{
    if (!font)
        return nullptr;
    for (const UIFontDefinition& definition : definitions_) {
        if (CompareNoCase(definition.GetFont(), font) != 0)
            continue;
        if (matchOutline && definition.GetOutlineWidth() != outlineWidth)
            continue;
        return &definition;
    }
    return nullptr;
}
