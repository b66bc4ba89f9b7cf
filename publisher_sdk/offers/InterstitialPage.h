#pragma once
// The page of an unpacked interstitial package ("<Caches>/<id>/index.html")
// made safe to show: only what is inside the package is used.
//
//   - <script>, <noscript>, <iframe>, <frame>, <object>, <embed>, <base> and
//     <meta http-equiv> elements are removed with their content, and every
//     on... attribute (handlers) is dropped: nothing on the page runs.
//   - A style sheet link ("<link rel=stylesheet href=...>") is replaced by
//     the sheet's text when it names a file inside the package (a relative
//     path without "..", no scheme); any other link element is removed.
//     CSS @import rules are removed from every sheet; nothing is fetched.
//   - Comments, declarations (<!DOCTYPE ...>) and processing instructions
//     are dropped; a "<" that starts no tag is kept as text ("&lt;").
//   - Links (<a href>) stay as they are: the interstitial decides where a
//     tap goes, and nothing is loaded by the view.
//
// Bounded: the page at kMaxPageBytes, each sheet at kMaxSheetBytes, at most
// kMaxSheets sheets.
//
// Any thread.

#include <optional>
#include <string>

namespace InterstitialPage {

constexpr size_t kMaxPageBytes = 512 * 1024;
constexpr size_t kMaxSheetBytes = 128 * 1024;
constexpr size_t kMaxSheets = 8;

// The safe page of the package folder; none when it has no readable index.html.
std::optional<std::string> Load(const std::string& packageFolder);
// The same for a page's text, its sheets read from the package folder.
std::string Sanitize(const std::string& html, const std::string& packageFolder);
// A style sheet without @import rules.
std::string SanitizeSheet(const std::string& css);
// A package-relative path: not empty, not absolute, no scheme, no "..", no "\".
bool IsPackagePath(const std::string& path);

}  // namespace InterstitialPage
