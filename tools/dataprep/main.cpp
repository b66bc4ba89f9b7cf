// prepare_data: what a build of the game needs for some of its scenes, as
// the game answers the engine's resource collection (GameDataPreparation.h):
// the data files and the global resources (shaders, UI textures and
// screens, the tactical map's, the abilities' and the effect list's
// templates, the speech configuration's voices, the menu music), then per
// scene its voice lines, damage-area effect templates and soundtrack. Reads
// the cooked data tree (Templates/, Common/, sounds/ and
// Scenes/<name>.BinaryScene) and prints one resource per line, or writes
// them to a file.

#include "game/GameDataPreparation.h"
#include "game/entities/EntityClasses.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameplayConfigClasses.h"

#include "Engine/composition/EngineClasses.h"
#include "core/base/GameConsole.h"
#include "core/files/DataMounts.h"
#include "core/files/FileSystem.h"
#include "scene/BinaryScene.h"
#include "scene/EntityManager.h"
#include "scene/SceneEntity.h"
#include "scene/TemplateRegistry.h"
#include "scene/sfx/SFXEffects.h"

#include "ToolFiles.h"
#include "core/text/NumberText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lists the resources a build needs, first the global ones and then those of each scene named on
// the command line. main checks all arguments and paths, registers the classes, mounts the data
// folders and loads the templates, and only then collects anything. Scenes pass one at a time
// through the single shared entity manager, which is cleared between them. The lines gather in
// memory and are written together at the end, while problems go to stderr.
const char* const kUsage =
    "usage: prepare_data --data COOKED_DATA_FOLDER --scene NAME [--scene NAME ...] [--music-ext EXT]\n"
    "                    [--platform N] [--out FILE]\n"
    "  Prints the data files and the global resources of a build for platform N (default 0):\n"
    "  shaders, textures, screens, the tactical map's, the abilities', the effect and the unit\n"
    "  factory's templates, the voices and music, the UI size (\"ui global WxH\") and the templates the data lacks\n"
    "  (\"missing global NAME\"); then for each scene of COOKED_DATA_FOLDER/Scenes the voices,\n"
    "  effect templates and music it uses (\"<kind> <scene or global> <name>\"); EXT defaults to ogg.\n"
    "  N is a whole number from 0 to 8; FILE goes into a folder that exists.\n";

// A scene name names one file of the Scenes folder, nothing else.
bool IsPlainName(const std::string& name)
{
    // The name is pasted into a path, so the two folder names are refused along with empty and
    // overlong ones.
    if (name.empty() || name == "." || name == ".." || name.size() > 128)
        return false;
    // Separators would lead out of the Scenes folder. The cast matters where char is signed: byte
    // 0xC3 of a UTF-8 name would be negative there and count as a control character.
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// Writes one line per name as kind, owner and name, such as "voice Demo" followed by the voice.
// The owner is a scene's name or "global". A name without text leaves the last field empty.
void Print(std::ostream& out, const char* kind, const std::string& owner, const DynArray<NameString>& names)
{
    for (const NameString& name : names)
        out << kind << ' ' << owner << ' ' << (name.c_str() ? name.c_str() : "") << '\n';
}

// The largest binary scene read.
constexpr size_t kMaxSceneBytes = size_t(256) << 20;

}  // namespace

// Returns 2 for bad arguments or paths, 1 when the templates cannot be mounted, a scene fails or
// the output cannot be written, and 0 otherwise.
int main(int argc, char** argv)
{
    std::string data;
    std::string musicExtension = "ogg";
    std::string outPath;
    int platform = 0;
    std::vector<std::string> scenes;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Apart from --help, every option takes a value, so one that stands last is refused before
        // its name is looked at.
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        const std::string value = argv[++i];
        if (option == "--data")
            data = value;
        else if (option == "--scene")
            scenes.push_back(value);
        else if (option == "--music-ext")
            musicExtension = value;
        else if (option == "--platform") {
            uint64_t number = 0;
            if (!ParseWholeNumberText(value.c_str(), 0, 8, number)) {
                std::fprintf(stderr, "prepare_data: --platform takes a whole number from 0 to 8 (not \"%s\")\n",
                             value.c_str());
                return 2;
            }
            platform = int(number);
        } else if (option == "--out")
            outPath = value;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
        // One check serves all options. It follows the assignment, but returning here means an
        // empty value is never used.
        if (value.empty()) {
            std::fprintf(stderr, "prepare_data: %s takes a value that is not empty\n", option.c_str());
            return 2;
        }
    }
    if (data.empty() || scenes.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    for (const std::string& scene : scenes)
        if (!IsPlainName(scene)) {
            std::fprintf(stderr, "prepare_data: \"%s\" is no scene name\n", scene.c_str());
            return 2;
        }
    std::string error;
    // An empty outPath stands for standard output and skips the output check. Both checks run
    // before the slow loading starts.
    if (!ToolFiles::CheckInputFolder(data, error) ||
        (!outPath.empty() && !ToolFiles::CheckOutput(outPath, {}, error))) {
        std::fprintf(stderr, "prepare_data: %s\n", error.c_str());
        return 2;
    }

    ConsoleOutput output;
    output.minimumSeverity = SEVERITY_WARNING;
    gConsole.Start(output);
    struct CloseConsole {
        ~CloseConsole() { gConsole.Close(); }
    } closeConsole;
    // The engine's classes (the effect templates' elements among them).
    RegisterEngineClasses();
    RegisterEntityClasses();
    RegisterGameplayConfigClasses();
    SceneEntity::Install();
    // The effect templates' definitions are read by the effects system.
    SFXEffects::Install();
    // Set up once, before the loop reads scenes into this manager. The box spans -1000 to 1000 in
    // x and z, and -100 to 500 in y.
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-1000, -100, -1000, 1), Vector(1000, 500, 1000, 1)), 20.0f);
    // The templates folder is mounted before the registry loads. Unlike the data folders mounted
    // further down, its absence ends the run.
    if (!FileSystem::MountDirectory("templates", (data + "/Templates").c_str())) {
        std::fprintf(stderr, "prepare_data: cannot mount %s/Templates\n", data.c_str());
        return 1;
    }
    TemplateRegistry::Load(true);
    // The gameplay configurations and the sound table; without them the
    // lists that need them stay short (InitGameData logs what is missing).
    MountDataFolders(data.c_str(), (1u << DATAMOUNT_COMMON) | (1u << DATAMOUNT_SOUNDS), false);

    // Collected here and written once at the end, so a run that stops early prints no partial
    // list.
    std::ostringstream out;
    GameDataPreparation::ResetData();
    DynArray<NameString> files;
    GameDataPreparation::CollectDataFiles(platform, files);
    Print(out, "file", "global", files);
    GameDataPreparation::GlobalResources global;
    GameDataPreparation::CollectGlobalResources(platform, musicExtension.c_str(), global);
    Print(out, "shader", "global", global.shaders);
    Print(out, "texture", "global", global.textures);
    Print(out, "screen", "global", global.screens);
    out << "ui global " << global.uiWidth << 'x' << global.uiHeight << '\n';
    Print(out, "tactical", "global", global.tacticalTemplates);
    Print(out, "ability", "global", global.abilityTemplates);
    Print(out, "effect", "global", global.effectTemplates);
    Print(out, "unit", "global", global.unitTemplates);
    Print(out, "voice", "global", global.voices);
    Print(out, "music", "global", global.music);
    Print(out, "missing", "global", global.missingTemplates);
    // Only a warning: the shorter lists are still printed and the exit code does not change.
    if (!global.gameDataRead)
        std::fprintf(stderr, "prepare_data: the gameplay configurations do not read (%s)\n", GetMissingGameData());
    int failed = 0;
    // A scene that cannot be read is counted and skipped, and the rest still run. With three
    // scenes and a bad second one, the lines of the first and third are written and the exit code
    // is 1.
    for (const std::string& scene : scenes) {
        std::vector<uint8_t> bytes;
        const std::string path = data + "/Scenes/" + scene + ".BinaryScene";
        std::string why;
        // ReadInput runs first, and its failure skips the parse. The size limit of 256 MiB keeps
        // the byte count within the 32-bit cast. When the file reads but the scene is rejected,
        // why has no text and the message shows the path instead.
        if (!ToolFiles::ReadInput(path, kMaxSceneBytes, bytes, why) ||
            !BinaryScene::Read(gEntityManager, bytes.data(), uint32_t(bytes.size()), 3, 0, nullptr, nullptr)) {
            std::fprintf(stderr, "prepare_data: scene %s does not read (%s)\n", scene.c_str(),
                         why.empty() ? path.c_str() : why.c_str());
            ++failed;
            // A rejected scene may have left entities behind, so the manager is cleared on this
            // path too; otherwise they could show up in the next scene's lists.
            gEntityManager.ClearScene();
            continue;
        }
        GameDataPreparation::SceneResources found;
        GameDataPreparation::CollectSceneResources(gEntityManager.GetRootEntity(), musicExtension.c_str(), found);
        Print(out, "voice", scene, found.voices);
        Print(out, "effect", scene, found.effectTemplates);
        Print(out, "music", scene, found.music);
        // The names must be collected and printed before this, as it empties the scene they were
        // gathered from.
        gEntityManager.ClearScene();
    }
    // Taken down in reverse order of use: the scene first, then the templates, then the mounts.
    gEntityManager.DestroyScene();
    TemplateRegistry::Unload();
    FileSystem::UnmountAll();
    gEntityManager.SetRootFactory(nullptr);

    // Reached even when scenes failed, so the lines that could be collected are still delivered.
    // "-" selects standard output.
    if (!ToolFiles::WriteOutput(outPath.empty() ? std::string("-") : outPath, out.str(), {}, error)) {
        std::fprintf(stderr, "prepare_data: %s\n", error.c_str());
        return 1;
    }
    return failed ? 1 : 0;
}
