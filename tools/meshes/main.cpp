// cook_meshes: writes the animation files of the readable mesh sources of a
// folder into the cooked data tree ("Animations/<file>.bin").

#include "MeshSource.h"
#include "TemplateClasses.h"
#include "ToolFiles.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Animations go below DATA_FOLDER/Animations, which is made when missing.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    // The folder comes first because WriteOutput needs it to exist. If it cannot be made, the &&
    // skips the write and error holds the folder's message.
    return ToolFiles::MakeOutputFolder(path.parent_path().string(), error) &&
           ToolFiles::WriteOutput(path.string(), bytes.data(), bytes.size(), {}, error);
}

}  // namespace

int main(int argc, char** argv)
{
    RegisterTemplateCookingClasses();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: cook_meshes SOURCE_FOLDER DATA_FOLDER [STAMP]\n"
                  "  Builds every SOURCE_FOLDER/*.mesh.json and writes its animations to\n"
                  "  DATA_FOLDER/Animations/<file>.bin (see tools/meshes/MeshSource.h). The sources are\n"
                  "  regular files; the STAMP goes into a folder that exists.");
        return 0;
    }
    if (argc != 3 && argc != 4) {
        std::fputs("usage: cook_meshes SOURCE_FOLDER DATA_FOLDER [STAMP]\n", stderr);
        return 2;
    }
    // Both paths are checked before a source is read, so a bad argument ends with status 2 and no
    // animation written. Failures from here on return 1.
    std::string refusal;
    if (!ToolFiles::CheckInputFolder(argv[1], refusal) ||
        (argc == 4 && !ToolFiles::CheckOutput(argv[3], {}, refusal))) {
        std::fprintf(stderr, "cook_meshes: %s\n", refusal.c_str());
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> sources;
    std::error_code error;
    // Sub-folders are searched too. A folder that cannot be opened or stepped sets error, which
    // ends the loop and is reported after it rather than thrown.
    for (auto it = fs::recursive_directory_iterator(argv[1], error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The suffix is 10 characters long. Asking for more than 10 keeps size() - 10 from
        // wrapping below zero and refuses a file with nothing before the suffix: "a.mesh.json"
        // (11) passes, ".mesh.json" does not.
        if (it->is_regular_file() && name.size() > 10 && name.compare(name.size() - 10, 10, ".mesh.json") == 0)
            sources.push_back(it->path());
    }
    if (error) {
        std::fprintf(stderr, "cook_meshes: %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    int written = 0;
    for (const fs::path& source : sources) {
        BuiltMesh mesh;
        std::string message;
        // The first refused source ends the run. Animations already written from earlier sources
        // stay in the data folder.
        if (!BuildMeshFromFile(source.string(), mesh, message)) {
            std::fprintf(stderr, "cook_meshes: %s\n", message.c_str());
            return 1;
        }
        for (const auto& [file, data] : mesh.animations) {
            auto* stream = new MemoryOutputStream;
            FileWriter writer(stream);
            if (!data.Write(writer)) {
                std::fprintf(stderr, "cook_meshes: %s: animation %s could not be written\n", source.c_str(),
                             file.c_str());
                return 1;
            }
            const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
            // An animation's file name may hold folders: "Turret/Spin" becomes
            // DATA_FOLDER/Animations/Turret/Spin.bin, so WriteFile makes the target's own parent
            // folder, not just Animations.
            const fs::path target = fs::path(argv[2]) / "Animations" / (file + ".bin");
            if (!WriteFile(target, bytes, message)) {
                std::fprintf(stderr, "cook_meshes: %s\n", message.c_str());
                return 1;
            }
            ++written;
        }
    }
    // Written last, so a run that failed on a source or an animation never gets here. The count is
    // of animations, and sources without them still succeed with 0.
    if (argc == 4 && !ToolFiles::WriteOutput(argv[3], std::to_string(written) + " animations\n", {}, refusal)) {
        std::fprintf(stderr, "cook_meshes: %s\n", refusal.c_str());
        return 1;
    }
    std::printf("cook_meshes: %d animations from %zu mesh sources\n", written, sources.size());
    return 0;
}
