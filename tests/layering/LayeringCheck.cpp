// layering_check: checks every include of the source tree against the layer
// table of TovrinEngine/README.md (LayeringRules.h).
//
//   layering_check <tree root> [rules README]
//
// Exit status 0 when every include keeps the rules; 1 with one line per
// broken include ("<file>:<line>: \"<include>\": <reason>"); 2 when the
// rules cannot be read.

#include "LayeringRules.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: layering_check <tree root> [rules README]\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string readme = argc > 2 ? argv[2] : root + "/TovrinEngine/README.md";
    std::ifstream in(readme, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "layering_check: cannot read the rules in %s\n", readme.c_str());
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    LayeringRules rules;
    std::string error;
    if (!rules.Parse(text.str(), error)) {
        std::fprintf(stderr, "layering_check: %s: %s\n", readme.c_str(), error.c_str());
        return 2;
    }
    const std::vector<LayeringViolation> violations = rules.Check(root);
    for (const LayeringViolation& violation : violations)
        std::printf("%s:%d: \"%s\": %s\n", violation.file.c_str(), violation.line, violation.include.c_str(),
                    violation.reason.c_str());
    if (!violations.empty()) {
        std::printf("layering_check: %zu includes break the layers of %s\n", violations.size(), readme.c_str());
        return 1;
    }
    std::printf("layering_check: every include of %zu modules keeps the layers of %s\n", rules.Modules().size(),
                readme.c_str());
    return 0;
}
