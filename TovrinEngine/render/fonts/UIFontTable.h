#pragma once
// The font table ("Fonts.Config" in the mount "Common"): which fonts exist,
// with which outline widths, at which pixel sizes. The UI picks the largest
// listed size not above the size it wants and asks for that font resource
// ("<font>~<size>" or, outlined, "<font>~<size>#<width>", BinFont.h).
//
// One instance (gUIFontTable), read at engine start-up on the application
// thread and only read afterwards, from any thread.

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class ClassDescriptor;

class UIFontDefinition : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(UIFontDefinition)

    const char* GetFont() const { return font_.c_str(); }
    uint32_t GetOutlineWidth() const { return outlineWidth_; }
    // Ascending pixel sizes.
    const DynArray<uint8_t>& GetSupportedSizes() const { return supportedSizes_; }

    // Tools build definitions in code.
    void Set(const char* font, uint32_t outlineWidth)
    {
        font_ = font;
        outlineWidth_ = outlineWidth;
    }
    DynArray<uint8_t>& EditSupportedSizes() { return supportedSizes_; }

private:
    NameString font_;
    uint32_t outlineWidth_ = 0;
    DynArray<uint8_t> supportedSizes_;
};

class UIFontTable : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(UIFontTable)

    // Application thread, engine start-up: reads "Fonts.Config" from
    // "Common" in the solid form. False (the table left empty) when the file
    // is missing or refused.
    bool Load();

    int GetDefinitionCount() const { return definitions_.Count(); }
    const UIFontDefinition& GetDefinition(int i) const { return definitions_[i]; }
    // The definition of a font (name compared without regard to case) and,
    // when matchOutline, that outline width; null when none.
    const UIFontDefinition* FindDefinition(const char* font, uint32_t outlineWidth, bool matchOutline) const;

    DynArray<UIFontDefinition>& EditDefinitions() { return definitions_; }

private:
    DynArray<UIFontDefinition> definitions_;
};

extern UIFontTable gUIFontTable;
