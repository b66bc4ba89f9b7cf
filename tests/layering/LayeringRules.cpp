#include "LayeringRules.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t`");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t`");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitCells(const std::string& row)
{
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {  // row[0] is the leading '|'
        if (row[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        word.erase(std::remove(word.begin(), word.end(), ','), word.end());
        word.erase(std::remove(word.begin(), word.end(), '`'), word.end());
        if (!word.empty())
            words.push_back(word);
    }
    return words;
}

bool IsSourceFile(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc" || extension == ".c" ||
           extension == ".inl";
}

}  // namespace

bool LayeringRules::Parse(const std::string& readmeText, std::string& error)
{
    modules_.clear();
    const size_t begin = readmeText.find("<!-- layers -->");
    const size_t end = readmeText.find("<!-- /layers -->");
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        error = "no layer table between <!-- layers --> and <!-- /layers -->";
        return false;
    }
    std::istringstream table(readmeText.substr(begin, end - begin));
    std::string row;
    int number = 0;
    while (std::getline(table, row)) {
        row = Trim(row);
        if (row.empty() || row[0] != '|')
            continue;
        ++number;
        if (number <= 2)
            continue;  // the heading and the separator
        const std::vector<std::string> cells = SplitCells(row);
        if (cells.size() < 3) {
            error = "layer table row " + std::to_string(number) + " has fewer than three cells: " + row;
            return false;
        }
        LayeringModule module;
        if (cells[0] == "beside") {
            module.layer = 0;
        } else {
            char* stop = nullptr;
            const long layer = std::strtol(cells[0].c_str(), &stop, 10);
            if (cells[0].empty() || *stop || layer < 1) {
                error = "layer table row " + std::to_string(number) + ": layer \"" + cells[0] +
                        "\" is neither a number from 1 nor \"beside\"";
                return false;
            }
            module.layer = int(layer);
        }
        module.name = cells[1];
        module.folder = cells[2];
        if (cells.size() > 3)
            module.also = SplitWords(cells[3]);
        if (module.name.empty() || module.folder.empty() || FindByName(module.name)) {
            error = "layer table row " + std::to_string(number) + " names no module, no folder or a module twice";
            return false;
        }
        modules_.push_back(module);
    }
    for (const LayeringModule& module : modules_)
        for (const std::string& other : module.also)
            if (!FindByName(other)) {
                error = "module " + module.name + " may also include \"" + other + "\", which is no module";
                return false;
            }
    if (modules_.empty()) {
        error = "the layer table has no rows";
        return false;
    }
    return true;
}

const LayeringModule* LayeringRules::FindByFile(const std::string& file) const
{
    const LayeringModule* best = nullptr;
    for (const LayeringModule& module : modules_) {
        const std::string prefix = module.folder + "/";
        if (file.compare(0, prefix.size(), prefix) == 0 && (!best || module.folder.size() > best->folder.size()))
            best = &module;
    }
    return best;
}

const LayeringModule* LayeringRules::FindByName(const std::string& name) const
{
    for (const LayeringModule& module : modules_)
        if (module.name == name)
            return &module;
    return nullptr;
}

bool LayeringRules::MayInclude(const LayeringModule& from, const LayeringModule& to) const
{
    if (from.name == to.name)
        return true;
    if (std::find(from.also.begin(), from.also.end(), to.name) != from.also.end())
        return true;
    return from.layer > 0 && to.layer > 0 && to.layer < from.layer;
}

std::vector<LayeringViolation> LayeringRules::CheckText(const std::string& file, const std::string& text) const
{
    std::vector<LayeringViolation> violations;
    const LayeringModule* from = FindByFile(file);
    if (!from)
        return violations;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#')
            continue;
        const size_t directive = line.find_first_not_of(" \t", hash + 1);
        if (directive == std::string::npos || line.compare(directive, 7, "include") != 0)
            continue;
        const size_t open = line.find('"', directive + 7);
        if (open == std::string::npos)
            continue;  // <system header>
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos)
            continue;
        const std::string include = line.substr(open + 1, close - open - 1);
        if (include.find("..") != std::string::npos) {
            violations.push_back({file, number, include, "climbs out of its folder; include by module instead"});
            continue;
        }
        const size_t slash = include.find('/');
        if (slash == std::string::npos)
            continue;
        const LayeringModule* to = FindByName(include.substr(0, slash));
        if (!to || MayInclude(*from, *to))
            continue;
        std::string reason = from->name + " may not include " + to->name;
        if (to->layer > 0 && from->layer > 0 && to->layer > from->layer)
            reason += " (a higher layer)";
        else if (to->layer > 0 && to->layer == from->layer)
            reason += " (the same layer)";
        else if (to->layer == 0)
            reason += " (beside the layers; not named by " + from->name + ")";
        violations.push_back({file, number, include, reason});
    }
    return violations;
}

std::vector<LayeringViolation> LayeringRules::Check(const std::string& root) const
{
    namespace fs = std::filesystem;
    std::vector<LayeringViolation> violations;
    std::vector<std::string> files;
    for (const LayeringModule& module : modules_) {
        const fs::path folder = fs::path(root) / module.folder;
        std::error_code code;
        if (!fs::is_directory(folder, code))
            continue;  // a module not built yet
        for (fs::recursive_directory_iterator it(folder, code), end; it != end; it.increment(code)) {
            if (code)
                break;
            if (it->is_regular_file(code) && IsSourceFile(it->path()))
                files.push_back(fs::relative(it->path(), root, code).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (const std::string& file : files) {
        std::ifstream in(fs::path(root) / file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        for (LayeringViolation& violation : CheckText(file, text.str()))
            violations.push_back(std::move(violation));
    }
    return violations;
}
