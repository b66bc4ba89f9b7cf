/*
 * Packs a set of host files into a container made of one or more data parts, each with an index
 * that finds entries by the hash of their name. AddFile and AddFolder just collect names and host
 * paths in files_; Build does the reading. It first has CheckNames fill in the hashes, then
 * appends the files in name order, packed where that saves space, and starts a new part when the
 * size limit would be passed. The new files replace older ones after all of them have been
 * written, and partCount_ stays 0 unless the whole build succeeds.
 */
#include "ContainerBuilder.h"

#include "ToolFiles.h"

#include "core/files/FileStreams.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <zlib.h>

namespace {

// CheckNames uses this to choose its message, not to compute hashes. The cast matters because
// std::tolower is undefined for negative values, which a plain char above 127 can be.
std::string Lowered(const std::string& text)
{
    std::string lowered = text;
    for (char& c : lowered)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// A file of the folder: a regular file of at most 4 GB (an entry's size is 32 bits).
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    // The detailed reason is dropped here; Build reports the host path instead.
    std::string error;
    return ToolFiles::ReadInput(path, UINT32_MAX, bytes, error);
}

// One gzip member at level 9, as the engine's inflater expects.
bool Gzip(const std::vector<uint8_t>& input, std::vector<uint8_t>& output)
{
    z_stream stream{};
    // A window of 15 bits is zlib's largest, and adding 16 asks for a gzip header and trailer in
    // place of the zlib ones.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound gives the worst case for this input, so a single deflate call with Z_FINISH can
    // complete. The buffer is cut to the bytes produced afterwards.
    output.resize(deflateBound(&stream, uLong(input.size())) + 32);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = uInt(input.size());
    stream.next_out = output.data();
    stream.avail_out = uInt(output.size());
    const int result = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    // Any other result means the stream is incomplete. Build then stores the file unpacked rather
    // than failing.
    return result == Z_STREAM_END;
}

// Least significant byte first, whatever the host: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

}  // namespace

// Brings the name to one form before it is hashed: "\Units\Hull" becomes "Units/Hull". The hash
// stays 0 until CheckNames runs. The host file is not opened here, so a missing one shows up in
// Build, and a name added twice is refused by CheckNames.
void ContainerBuilder::AddFile(const std::string& name, const std::string& hostPath)
{
    std::string cleaned = name;
    std::replace(cleaned.begin(), cleaned.end(), '\\', '/');
    while (!cleaned.empty() && cleaned.front() == '/')
        cleaned.erase(cleaned.begin());
    files_.push_back({cleaned, hostPath, 0});
}

// Names are relative to the folder. Files are gathered in a local list first, so a failed walk
// adds nothing to files_, and sorting removes the dependence on the order in which the file system
// lists them.
bool ContainerBuilder::AddFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(folder, error);
    if (error)
        return false;
    std::vector<std::pair<std::string, std::string>> found;
    // Stepped with an error code: a sub-folder that cannot be read fails the
    // whole folder instead of throwing.
    for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            return false;
        std::error_code ignored;
        if (!it->is_regular_file(ignored))
            continue;
        const std::string relative = std::filesystem::relative(it->path(), folder, ignored).generic_string();
        found.emplace_back(relative, it->path().string());
    }
    // A failed step turns the iterator into the end iterator, so the loop stops before its own
    // test runs and the error has to be looked at again here.
    if (error)
        return false;
    std::sort(found.begin(), found.end());
    for (const auto& [relative, host] : found)
        AddFile(relative, host);
    return true;
}

// Fills in each file's hash as well as checking it, so Build must call it before copying files_.
// The index stores hashes and no names, so two names sharing a hash could not be told apart and
// the build is refused.
bool ContainerBuilder::CheckNames(std::string& error)
{
    std::map<uint32_t, const File*> byHash;
    for (File& file : files_) {
        file.hash = ContainerIndex::HashName(file.name.c_str(), options_.seed, options_.multiplier);
        if (file.name.size() > kContainerMaxHashedCharacters) {
            error = "name longer than " + std::to_string(kContainerMaxHashedCharacters) + " characters: \"" +
                    file.name + "\"";
            return false;
        }
        const auto [it, inserted] = byHash.emplace(file.hash, &file);
        if (inserted)
            continue;
        char hash[16];
        std::snprintf(hash, sizeof(hash), "%08x", file.hash);
        // The comparison just selects the wording; either way the build stops.
        if (Lowered(it->second->name) == Lowered(file.name))
            error = "\"" + it->second->name + "\" and \"" + file.name +
                    "\" differ only in letter case; the engine cannot tell them apart";
        else
            error = "hash collision between \"" + it->second->name + "\" and \"" + file.name + "\" (hash " + hash +
                    "); rename one of them";
        return false;
    }
    return true;
}

bool ContainerBuilder::Build(const std::string& containerPath, std::string& error)
{
    partCount_ = 0;
    if (!CheckNames(error))
        return false;
    std::error_code folderError;
    const std::filesystem::path folder = std::filesystem::path(containerPath).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, folderError);
    // Sorting a copy leaves files_ in the order of adding. As CheckNames has ruled out equal
    // names, the same set of files gets the same layout however it was added.
    std::vector<File> ordered = files_;
    std::sort(ordered.begin(), ordered.end(), [](const File& a, const File& b) { return a.name < b.name; });

    // One data file being written, with the entries for its index. The length has 64 bits so that
    // the 4 GB test below can add to it without wrapping.
    struct Part {
        std::vector<ContainerIndexEntry> entries;
        std::unique_ptr<ReplacingFile> data = std::make_unique<ReplacingFile>();
        uint64_t length = 0;
    };
    std::vector<Part> parts;
    auto openPart = [&](std::string& message) {
        char dataName[4096];
        // The part's number is the count before emplace_back, so the first part is number 0.
        MakeContainerPartNames(containerPath.c_str(), int(parts.size()), dataName, sizeof(dataName), nullptr, 0);
        parts.emplace_back();
        if (!parts.back().data->Open(dataName)) {
            message = std::string("cannot create ") + dataName;
            return false;
        }
        return true;
    };
    // Opened before the loop, so even an empty set of files yields one data file and an index with
    // no entries.
    if (!openPart(error))
        return false;

    std::vector<uint8_t> bytes;
    std::vector<uint8_t> packed;
    for (const File& file : ordered) {
        if (!ReadWhole(file.hostPath, bytes)) {
            error = "cannot read " + file.hostPath;
            return false;
        }
        ContainerIndexEntry entry;
        entry.hash = file.hash;
        entry.size = uint32_t(bytes.size());
        const std::vector<uint8_t>* stored = &bytes;
        // Packed bytes are kept when they are smaller: a 1000 byte file that packs to 1020 is
        // stored as it is. The entry's size is the original length in both cases, and storedLength
        // is what the part holds.
        if (options_.compress && !bytes.empty() && Gzip(bytes, packed) && packed.size() < bytes.size()) {
            stored = &packed;
            entry.compressed = 1;
        }
        entry.storedLength = uint32_t(stored->size());
        // A limit of 0 means none. Requiring a part that already has data lets a file larger than
        // the limit have a part to itself: with a limit of 100, files of 60, 50 and 300 bytes go
        // into three parts.
        if (options_.maxPartBytes && parts.back().length > 0 &&
            parts.back().length + entry.storedLength > options_.maxPartBytes) {
            if (parts.size() == MAX_CONTAINER_FILE_NUM) {
                error = "the data needs more than " + std::to_string(MAX_CONTAINER_FILE_NUM) + " parts of " +
                        std::to_string(options_.maxPartBytes) + " bytes";
                return false;
            }
            if (!openPart(error))
                return false;
        }
        Part& part = parts.back();
        // Needed even without a part limit, because the index stores offsets in 32 bits.
        if (part.length + entry.storedLength > UINT32_MAX) {
            error = "a part would pass 4 GB at " + file.name;
            return false;
        }
        entry.offset = uint32_t(part.length);
        if (!part.data->Write(stored->data(), stored->size())) {
            error = "cannot write the data of " + file.name;
            return false;
        }
        part.length += entry.storedLength;
        part.entries.push_back(entry);
    }

    // Every part is complete on disk before any of them replaces its
    // predecessor; the indexes go last so a reader never finds an index
    // without its data.
    std::vector<std::unique_ptr<ReplacingFile>> indexes;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::vector<ContainerIndexEntry>& entries = parts[i].entries;
        std::sort(entries.begin(), entries.end(),
                  [](const ContainerIndexEntry& a, const ContainerIndexEntry& b) { return a.hash < b.hash; });
        // The header is 11 bytes and each entry 17, so an index of two entries takes 45. Readers
        // rely on this order and these widths.
        std::vector<uint8_t> index;
        index.push_back(0);  // version
        index.push_back(options_.format);
        // Records the setting for the whole container; whether a given file was really packed is
        // told by its own entry's flag.
        index.push_back(options_.compress ? CONTAINERCOMPRESSION_GZIP : CONTAINERCOMPRESSION_NONE);
        Put32(index, uint32_t(entries.size()));
        Put32(index, options_.seed);
        for (const ContainerIndexEntry& entry : entries) {
            Put32(index, entry.hash);
            Put32(index, entry.storedLength);
            Put32(index, entry.size);
            Put32(index, entry.offset);
            index.push_back(entry.compressed);
        }
        char indexName[4096];
        MakeContainerPartNames(containerPath.c_str(), int(i), nullptr, 0, indexName, sizeof(indexName));
        indexes.push_back(std::make_unique<ReplacingFile>());
        if (!indexes.back()->Open(indexName) || !indexes.back()->Write(index.data(), index.size())) {
            error = std::string("cannot write ") + indexName;
            return false;
        }
    }
    for (Part& part : parts) {
        if (!part.data->Commit()) {
            error = "cannot store the data files of " + containerPath;
            return false;
        }
    }
    for (auto& index : indexes) {
        if (!index->Commit()) {
            error = "cannot store the index files of " + containerPath;
            return false;
        }
    }
    // A numbered part of an earlier build would override this one's entries.
    for (int stale = int(parts.size()); stale < MAX_CONTAINER_FILE_NUM; ++stale) {
        if (stale == 0)
            continue;
        char dataName[4096];
        char indexName[4096];
        MakeContainerPartNames(containerPath.c_str(), stale, dataName, sizeof(dataName), indexName, sizeof(indexName));
        // The index goes before its data, for the same reason it is committed after it. Numbers
        // with no file make std::remove fail, which needs no handling.
        std::remove(indexName);
        std::remove(dataName);
    }
    partCount_ = int(parts.size());
    return true;
}
