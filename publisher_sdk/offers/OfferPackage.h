#pragma once
// The HTML package of an interstitial offer: a zip archive downloaded to
// "<Caches>/<id>.zip" and unpacked, every entry, into "<Caches>/<id>".
//
// Unpacking trusts nothing the archive says: an entry whose name is absolute,
// climbs out with "..", or holds a NUL or backslash is refused, and so is an
// archive of more than kMaxEntries entries, an entry over kMaxEntryBytes, or
// more than kMaxTotalBytes in all (counted as they are read, not as the
// archive declares them). Everything goes to a fresh folder beside the
// target, renamed into place only when every entry was read in full and its
// CRC checked; a failed unpack leaves no folder behind.
//
// Main thread (the offers client unpacks on it).

#include <cstddef>
#include <string>

namespace OfferPackage {

constexpr size_t kMaxEntries = 256;
constexpr size_t kMaxEntryBytes = 8 * 1024 * 1024;
constexpr size_t kMaxTotalBytes = 32 * 1024 * 1024;

// "<Caches>/<identifier>.zip" and "<Caches>/<identifier>"; empty for an
// identifier that is no single safe name (OffersFeed::IsSafeIdentifier).
std::string ZipPathForIdentifier(const std::string& identifier);
std::string DirectoryForIdentifier(const std::string& identifier);

// Writes the package's bytes when no zip of that name exists yet (true then
// too, without writing). False for an unsafe path or a failed write.
bool WriteZipFile(const std::string& bytes, const std::string& zipPath);
// Unpacks the zip into directory (which must not exist yet; true without
// unpacking when it does). False when the archive cannot be read or is
// refused; the directory is then absent.
bool Unzip(const std::string& zipPath, const std::string& directory);

}  // namespace OfferPackage
