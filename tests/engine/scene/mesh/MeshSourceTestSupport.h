#pragma once
// Mesh templates of the mesh tests made from mesh sources by the content
// tool's builder (the test links it): the two-bone arm as a source, and a
// template built from any source.

#include "MeshSource.h"
#include "scene/mesh/MeshTemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace meshtest {

// The two-bone arm (see MakeTwoBoneArm) with a box on each bone.
inline const char* const kArmSource = R"({
  "subobjects": [{"name": "Root", "bone": true}, {"name": "Arm", "parent": "Root", "bone": true, "translation": [0, 1, 0]}],
  "nodes": [{"name": "root", "first": "Root", "count": 2}],
  "parts": [{"shape": "box", "subobject": "Root"}, {"shape": "box", "at": [0, 0.5, 0], "subobject": "Arm"}]
})";

// A new template with the source's geometry and hierarchy (no reference
// taken); a source that does not build fails the test.
inline MeshTemplate* MakeMeshTemplate(const char* source)
{
    BuiltMesh mesh;
    std::string error;
    EXPECT_TRUE(BuildMeshFromSource(source, "test", mesh, error)) << error;
    auto* made = new MeshTemplate();
    ApplyMeshToTemplate(mesh, *made);
    return made;
}

}  // namespace meshtest
