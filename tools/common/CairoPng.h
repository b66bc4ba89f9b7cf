#pragma once
// The PNG bytes of a drawn cairo surface, for the tools that paint their
// pictures with cairo and write them through ToolFiles (so the write is
// checked like any other output). Single-threaded tool code.

#include <cairo.h>

#include <string>

namespace ToolFiles {

// Flushes the surface and encodes it; false with cairo's reason in error.
// The surface stays the caller's.
bool EncodePng(cairo_surface_t* surface, std::string& png, std::string& error);

}  // namespace ToolFiles
