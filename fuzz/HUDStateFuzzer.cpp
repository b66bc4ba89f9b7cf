// The HUD's section of the saved game's checkpoint (MainScreen::LoadState):
// the HQ panel's blocks, the interface requesters, the ability buttons'
// shown flags and states, the side buttons' shown flags, read into a main
// screen without a renderer (every UI command runs at once).
//
// Oracles: a refused section leaves the HUD as it was; an accepted one saves
// again to a section that loads and saves to the same bytes.

#include "common/FuzzSupport.h"

#include "game/hud/MainScreen.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <string>

namespace {

MainScreen* gScreen = nullptr;

std::string Save(const MainScreen& screen)
{
    return fuzzsupport::SavedBytes([&](FileWriter& writer) { return screen.SaveState(writer); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    gScreen = new MainScreen(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string before = Save(*gScreen);
    FileReader reader(new MemoryInputStream(data, uint32_t(size)));
    if (!gScreen->LoadState(reader)) {
        FUZZ_CHECK(Save(*gScreen) == before);
        return 0;
    }
    const std::string saved = Save(*gScreen);
    FileReader again(new MemoryInputStream(saved.data(), uint32_t(saved.size())));
    FUZZ_CHECK(gScreen->LoadState(again));
    FUZZ_CHECK(Save(*gScreen) == saved);
    return 0;
}
