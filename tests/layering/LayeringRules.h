#pragma once
// The layering rules of the source tree and their check. The rules are the
// one table in TovrinEngine/README.md between the lines "<!-- layers -->" and
// "<!-- /layers -->":
//
//   | layer | module | folder | also includes |
//   |---|---|---|---|
//   | 1 | core | TovrinEngine/core | |
//   | 2 | render | TovrinEngine/render | platform |
//   | beside | platform | platform | core |
//
// A file in a module's folder may include (by the spelling "<module>/...")
// its own module, every module of a lower numbered layer, and the modules
// named in its "also includes" cell. Modules of the same layer do not
// include each other; a module whose layer is "beside" is included only by
// the modules that name it. Quoted includes of anything that is not a module
// (a file next to the includer, a tool's own headers) are not checked, but
// none may climb out of its folder with "..". Angle-bracket includes are
// system and library headers and are not checked.
//
// Used by the layering test (tests/layering, a test of the suite).

#include <string>
#include <vector>

struct LayeringModule {
    std::string name;
    std::string folder;             // relative to the tree's root
    int layer = 0;                  // 0: beside the layers
    std::vector<std::string> also;  // modules it may include besides the layers below
};

struct LayeringViolation {
    std::string file;  // relative to the tree's root
    int line = 0;
    std::string include;  // the spelling inside the quotes
    std::string reason;
};

class LayeringRules {
public:
    // Reads the table out of the README's text; false with error set when
    // the table is missing or a row is malformed.
    bool Parse(const std::string& readmeText, std::string& error);

    const std::vector<LayeringModule>& Modules() const { return modules_; }
    // The module whose folder holds the file (relative path), or null.
    const LayeringModule* FindByFile(const std::string& file) const;
    const LayeringModule* FindByName(const std::string& name) const;
    // Whether a file of from may include a header of to.
    bool MayInclude(const LayeringModule& from, const LayeringModule& to) const;

    // Every quoted include of every C/C++ source and header below the
    // modules' folders of the tree at root that breaks the rules.
    std::vector<LayeringViolation> Check(const std::string& root) const;
    // The same for one file's text (file: its path relative to the root).
    std::vector<LayeringViolation> CheckText(const std::string& file, const std::string& text) const;

private:
    std::vector<LayeringModule> modules_;
};
