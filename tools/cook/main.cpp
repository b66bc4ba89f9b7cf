// cook: builds reflected objects from readable JSON sources and writes them
// in the engine's binary forms, or dumps a binary file back to JSON. Linked
// with the engine's own classes, so it knows exactly what they declare.

#include "JsonCooker.h"
#include "ToolFiles.h"

#include "core/CoreClasses.h"
#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NumberText.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "game/scorecenter/ScoreCenterClasses.h"
#include "net/NetClasses.h"
#include "sound/SoundClasses.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a JSON source into a binary object file, or a binary file back into JSON, and answers
// questions about the registered classes. main registers the classes, reads the command line into
// one Options value and checks the output path, then hands over to Cook or Dump. Both run the same
// stages in opposite directions: read the input within the size limit, build an object, convert it
// through JsonCooker, and write the result last. Exit codes are 0 for success, 1 when the work
// itself fails and 2 for a command line or output path that is refused.
const char* const kUsage = "usage:\n"
                           "  cook [--form solid|checked|payload] [--flags N] SOURCE.json OUTPUT\n"
                           "      Builds the object a JSON source describes and writes it. The form\n"
                           "      and flags default to the source's \"form\" (solid) and \"flags\" (0).\n"
                           "  cook --dump --class NAME [--form solid|checked|payload] [--flags N] INPUT OUTPUT.json\n"
                           "      Reads a binary file as an object of the class and writes its JSON\n"
                           "      source (OUTPUT \"-\" writes to standard output).\n"
                           "  cook --describe NAME\n"
                           "      Lists the properties of a class: name, kind, flags, value names.\n"
                           "  cook --list\n"
                           "      Lists the classes the class factory can create.\n"
                           "  cook --help\n"
                           "\n"
                           "The inputs are regular files (at most 64 MiB). An OUTPUT that is the input file (by\n"
                           "any name), a device, a FIFO or in a folder that does not exist is refused.\n"
                           "\n"
                           "forms: solid    u32 size, payload\n"
                           "       checked  u32 size, u32 layout signature, u32 CRC-32, payload\n"
                           "       payload  the properties' bytes alone\n"
                           "\n"
                           "A source is {\"class\": NAME, \"form\": FORM, \"flags\": N, \"properties\": {...}};\n"
                           "properties are named as the class declares them (\"Window width\"). See\n"
                           "tools/cook/JsonCooker.h for the value of each kind.\n";

// Serves both as help and as a refusal. With a null problem the text goes to stdout and the result
// is 0; otherwise the problem and the text go to stderr and the result is 2, which callers return
// as the exit code.
int Usage(const char* problem)
{
    if (problem)
        std::fprintf(stderr, "cook: %s\n\n", problem);
    std::fputs(kUsage, problem ? stderr : stdout);
    return problem ? 2 : 0;
}

// The largest source or binary file read.
constexpr size_t kMaxInputBytes = size_t(64) << 20;

// JSON nested deeper than any source needs is refused before it is parsed.
constexpr int kMaximumNesting = 64;

// Scans the raw text and counts open brackets, so the limit applies before any JSON tree exists.
// With the limit at 64, the 64th open bracket still passes and the 65th returns true. It does not
// validate: unbalanced or mismatched brackets are left for the parser to report.
bool NestsTooDeep(const std::string& text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets inside a string are text and must not count. A backslash skips the character
        // after it, so in "a\"[" the escaped quote does not end the string and the bracket stays
        // uncounted.
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaximumNesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The table is indexed by the numeric value of PropertyType, so its order must follow that
// enumeration; an entry added or moved here alone would mislabel every kind after it. The bound
// comes from the table's own size: values 0 to 28 have a name and anything beyond reads "custom".
const char* KindName(PropertyType type)
{
    static const char* const names[] = {"group",
                                        "separator",
                                        "list",
                                        "embedded object",
                                        "safe pointer",
                                        "list of object pointers",
                                        "list of embedded objects",
                                        "polymorphic list",
                                        "float",
                                        "int",
                                        "unsigned",
                                        "unsigned 16-bit",
                                        "string",
                                        "unicode string",
                                        "vector",
                                        "vector3",
                                        "bounding box",
                                        "quaternion",
                                        "matrix",
                                        "bool",
                                        "GUID",
                                        "name string",
                                        "colour",
                                        "char",
                                        "unsigned char",
                                        "bit vector",
                                        "memory block",
                                        "entity pointer",
                                        "entity safe pointer"};
    return uint32_t(type) < sizeof(names) / sizeof(names[0]) ? names[type] : "custom";
}

// Looks the class up in ClassRegistry rather than creating it, so a class that the factory cannot
// build can still be described. Properties are printed under the class that declares them,
// following the class list.
int Describe(const char* className)
{
    const ClassDescriptor* descriptor = ClassRegistry::Find(className);
    if (!descriptor) {
        std::fprintf(stderr, "cook: unknown class \"%s\"\n", className);
        return 1;
    }
    std::printf("%s (payload order: ", descriptor->GetName());
    for (int i = 0; i < descriptor->GetClassList().Count(); ++i)
        std::printf("%s%s", i ? ", " : "", descriptor->GetClassList()[i]->GetName());
    // A negative factory index marks a class without a factory entry.
    std::printf(")%s\n", descriptor->GetFactoryIndex() >= 0 ? "" : " [cannot be created by name]");
    for (const ClassDescriptor* c : descriptor->GetClassList()) {
        std::printf("  %s\n", c->GetName());
        for (const PropertyDescriptor* p : c->GetOwnProperties()) {
            std::string kind = KindName(p->GetType());
            // A list also names the kind of its elements, for example "list of float".
            if (p->GetType() == PROPERTY_DYNARRAY)
                kind += std::string(" of ") + KindName(p->GetElementType());
            std::printf("    \"%s\": %s, flags 0x%X", p->GetName() ? p->GetName() : "", kind.c_str(), p->GetFlags());
            if (const char* const* names = p->GetEnumerationNames()) {
                std::printf(", values:");
                // The value names end with a null pointer, and a name's position is the number
                // printed beside it.
                for (int i = 0; names[i]; ++i)
                    std::printf(" %d \"%s\"", i, names[i]);
            }
            std::printf("\n");
        }
    }
    return 0;
}

int List()
{
    for (int i = 0; i < ClassFactory::GetClassCount(); ++i)
        std::printf("%s\n", ClassFactory::GetClassNameAt(i));
    return 0;
}

struct Options {
    bool dump = false;
    std::string className;
    // Tells an explicit option from the default. Without it, Cook could not distinguish "--form
    // solid" from no option at all and would override the form its source asks for.
    bool formGiven = false;
    CookForm form = CookForm::Solid;
    bool flagsGiven = false;
    uint32_t flags = 0;
    // Input first, output second. main makes sure there are exactly two before Cook or Dump
    // indexes them.
    std::vector<std::string> files;
};

// JSON to binary. Each stage returns 1 with a message at its first failure, and WriteOutput comes
// last, so a source that does not parse or cook never reaches the output.
int Cook(const Options& options)
{
    const std::string& sourcePath = options.files[0];
    std::string text;
    std::string error;
    if (!ToolFiles::ReadInput(sourcePath, kMaxInputBytes, text, error)) {
        std::fprintf(stderr, "cook: %s\n", error.c_str());
        return 1;
    }
    if (NestsTooDeep(text)) {
        std::fprintf(stderr, "cook: %s: not a source: nested deeper than %d arrays and objects\n", sourcePath.c_str(),
                     kMaximumNesting);
        return 1;
    }
    Json source;
    try {
        source = Json::parse(text);
    } catch (const Json::exception& failure) {
        // Also a number beyond the double range ("1e400"), which the parser reports apart.
        std::fprintf(stderr, "cook: %s: not valid JSON: %s\n", sourcePath.c_str(), failure.what());
        return 1;
    }
    JsonCooker cooker(sourcePath);
    CookForm form = CookForm::Solid;
    uint32_t flags = 0;
    // JsonCooker::Cook leaves deletion to its caller, so the pointer is owned here at once. A null
    // result means failure, with the reason in Error().
    std::unique_ptr<RTTIPropertiesBase> object(cooker.Cook(source, form, flags));
    if (!object) {
        std::fprintf(stderr, "cook: %s\n", cooker.Error().c_str());
        return 1;
    }
    // The command line wins over the source, and this must follow Cook, which reports the source's
    // form and flags through these variables. A source with "flags": 4 run with --flags 0 is
    // therefore serialised with 0.
    if (options.formGiven)
        form = options.form;
    if (options.flagsGiven)
        flags = options.flags;
    const std::vector<uint8_t> bytes = JsonCooker::Serialize(*object, form, flags);
    if (!ToolFiles::WriteOutput(options.files[1], bytes.data(), bytes.size(), {sourcePath}, error)) {
        std::fprintf(stderr, "cook: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Binary to JSON, the reverse of Cook. Form and flags come from the options alone, since there is
// no source to supply them; without options the bytes are read as solid with flags 0.
int Dump(const Options& options)
{
    // None of the binary forms stores a class name, so it has to come from the command line.
    if (options.className.empty())
        return Usage("--dump needs --class NAME");
    std::string text;
    std::string error;
    if (!ToolFiles::ReadInput(options.files[0], kMaxInputBytes, text, error)) {
        std::fprintf(stderr, "cook: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<RTTIPropertiesBase> object(ClassFactory::Create(options.className.c_str()));
    if (!object) {
        std::fprintf(stderr, "cook: unknown class \"%s\" (no class of that name can be created)\n",
                     options.className.c_str());
        return 1;
    }
    JsonCooker cooker(options.files[0]);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    Json properties;
    // The order matters: the object is dumped only once Deserialize has accepted the bytes, so
    // Error() describes the step that failed. Both steps get the same flags.
    if (!cooker.Deserialize(*object, bytes, options.form, options.flags) ||
        !cooker.Dump(ToReflectedObject(object.get()), object->GetClassDescriptor(), options.flags, options.className,
                     properties)) {
        std::fprintf(stderr, "cook: %s\n", cooker.Error().c_str());
        return 1;
    }
    // Json keeps insertion order, so the keys appear as class, form, flags, properties. Flags are
    // left out when zero because a source without them means 0.
    Json source;
    source["class"] = options.className;
    source["form"] = CookFormName(options.form);
    if (options.flags)
        source["flags"] = options.flags;
    source["properties"] = properties;
    // The replace handler substitutes bytes that are not valid UTF-8; the library's default would
    // throw here, outside any try block.
    const std::string out = source.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (!ToolFiles::WriteOutput(options.files[1], out, {options.files[0]}, error)) {
        std::fprintf(stderr, "cook: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Options are handled in the order given. --help, --list and --describe answer on the spot, so
// whatever follows them is not examined.
int main(int argc, char** argv)
{
    // Registration comes before the argument loop because --list and --describe look classes up
    // from inside it.
    RegisterCoreClasses();
    RegisterSoundClasses();
    RegisterNetClasses();
    RegisterGameplayConfigClasses();
    RegisterScoreCenterClasses();
    // Engine lines (a rejected file, an unknown class in a list) go to stderr.
    ConsoleOutput output;
    output.minimumSeverity = SEVERITY_WARNING;
    gConsole.Start(output);
    // The destructor closes the console on every return below, including those inside the loop.
    struct CloseConsole {
        ~CloseConsole() { gConsole.Close(); }
    } closeConsole;

    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--help" || argument == "-h")
            return Usage(nullptr);
        if (argument == "--list")
            return List();
        if (argument == "--describe") {
            if (!hasValue)
                return Usage("--describe needs a class name");
            return Describe(argv[i + 1]);
        }
        if (argument == "--dump") {
            options.dump = true;
        } else if (argument == "--class" && hasValue) {
            options.className = argv[++i];
        } else if (argument == "--form" && hasValue) {
            if (!ParseCookForm(argv[++i], options.form))
                return Usage("--form takes solid, checked or payload");
            options.formGiven = true;
        } else if (argument == "--flags" && hasValue) {
            uint64_t value = 0;
            // The upper bound is the largest 32-bit value, so the cast below loses nothing.
            if (!ParseWholeNumberText(argv[++i], 0, 0xFFFFFFFFu, value))
                return Usage("--flags takes a whole number from 0 to 4294967295");
            options.flags = uint32_t(value);
            options.flagsGiven = true;
        } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
            // An option that needs a value but stands last also ends here, since its branch
            // requires hasValue. A lone "-" is not an option; it is kept as a file name.
            return Usage(("unknown option " + argument).c_str());
        } else {
            options.files.push_back(argument);
        }
    }
    if (options.files.size() != 2)
        return Usage("expected an input and an output file");
    // Refused before anything is read: the output by any name is never the
    // input (a link, "./X.json"), a FIFO, a device or in a missing folder.
    std::string error;
    // "-" means standard output and has no path to check.
    if (options.files[1] != "-" && !ToolFiles::CheckOutput(options.files[1], {options.files[0]}, error)) {
        std::fprintf(stderr, "cook: %s\n", error.c_str());
        return 2;
    }
    return options.dump ? Dump(options) : Cook(options);
}
