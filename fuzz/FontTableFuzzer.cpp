// The font table "Fonts.Config" (in "Common"): font definitions with their
// outline widths and pixel sizes in the solid form, loaded as engine
// start-up loads it, then asked the way the UI picks fonts.
//
// Oracles: every definition of an accepted table is found by its own font
// and outline width, and the table survives its own round trip.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/files/FileSystem.h"
#include "render/RenderFormatClasses.h"
#include "render/fonts/UIFontTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterRenderFormatClasses();
    fuzzsupport::StartQuietEngine();
    FileSystem::MountDirectory("Common", fuzzsupport::ScratchFolder().c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_CHECK(fuzzsupport::WriteHostFile(fuzzsupport::ScratchFolder() + "/Fonts.Config", data, size));
    UIFontTable table;
    if (!table.Load()) {
        FUZZ_CHECK(table.GetDefinitionCount() == 0);
        return 0;
    }
    for (int i = 0; i < table.GetDefinitionCount(); ++i) {
        const UIFontDefinition& definition = table.GetDefinition(i);
        const UIFontDefinition* found = table.FindDefinition(definition.GetFont(), definition.GetOutlineWidth(), true);
        FUZZ_CHECK(found != nullptr && found->GetOutlineWidth() == definition.GetOutlineWidth());
        (void)table.FindDefinition(definition.GetFont(), 0, false);
    }
    (void)table.FindDefinition("dejavusans.ttf", 2, true);
    (void)table.FindDefinition(nullptr, 0, false);
    fuzzsupport::CheckRoundTrip(table, 0);
    return 0;
}
