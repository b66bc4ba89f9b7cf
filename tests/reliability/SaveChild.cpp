// reliability_save_child KIND FOLDER VARIANT
//
// Performs one save (SaveScenarios.h) and exits 0 when the save reported
// success, 3 when it reported failure, 2 on bad arguments. With
// RELIABILITY_SAVE_MARKERS=1 in the environment it stops itself (SIGSTOP)
// right before and right after the save, so a tracer that kills it or fails
// its system calls knows which calls belong to the save.

#include "SaveScenarios.h"

#include "core/base/Platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: reliability_save_child settings|savedgame|profile FOLDER VARIANT\n");
        return 2;
    }
    const std::optional<SaveKind> kind = SaveKindFromName(argv[1]);
    if (!kind)
        return 2;
    InitializePlatform(nullptr);
    const char* markers = std::getenv("RELIABILITY_SAVE_MARKERS");
    const bool marked = markers && std::strcmp(markers, "1") == 0;
    if (marked)
        std::raise(SIGSTOP);
    const bool saved = PerformSave(*kind, argv[2], std::atoi(argv[3]));
    if (marked)
        std::raise(SIGSTOP);
    return saved ? 0 : 3;
}
