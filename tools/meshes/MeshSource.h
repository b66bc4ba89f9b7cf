#pragma once
// Readable mesh sources (data/meshes/*.mesh.json) and what the content tools
// build from them: the geometry and hierarchy of a mesh template and the
// animation files its animation definitions name.
//
// Source shape (every key but "parts" optional):
//   {
//     "comment": "...",
//     "materials": [{"name": "Hull", "family": "MeshSolid", "options": "", "two sided": false,
//                    "texture": "Units/Hull", "outline group": 1}],   default: one "Default" material;
//                                                        outline group 0 none, 1 friendly, 2 hostile,
//                                                        3 neutral, 4 hero
//     "presets": ["Default", "iPad2"],                   every preset lists every material
//     "render passes": ["shadow caster", "deferred", "forward", "outline", "auxiliary"],
//                                                        default: ["shadow caster", "auxiliary"]
//     "subobjects": [{"name": "Base", "parent": null, "bone": true,
//                     "translation": [x, y, z], "rotation": [x, y, z]}],   degrees, parents first
//     "nodes": [{"name": "root", "first": "Base", "count": 3,
//                "children": [{"name": "turret", "first": "Turret", "count": 2}]}],
//     "parts": [{"shape": "box", "size": [x, y, z],
//                "shape": "cylinder", "radius": r, "height": h, "segments": 16,
//                "at": [x, y, z], "rotation": [x, y, z], "subobject": "Turret",
//                "material": "Hull", "color": [r, g, b, a]}],          colour 0-1
//     "animations": [{"file": "Turret/Spin", "channels": [{"subobject": "Turret",
//                     "rotations": [[t, [x, y, z]]], "translations": [[t, [x, y, z]]],
//                     "scales": [[t, [x, y, z]]]}]}]                 t in progress units 0-1
//   }
// Parts are placed in their subobject's rest frame. A mesh whose subobjects
// include bones is skinned: each part's vertices follow the nearest bone at
// or above its subobject. Triangles wind clockwise seen from outside (the
// engine's front faces). The vertex format is position, (bone indices and
// weights), normal and colour; every material gets "VERTEX_COLOR" and, when
// skinned, "SKINNING".

#include "core/animation/AnimationResource.h"
#include "core/math/BoundingBox4.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class MeshHierarchy;
class MeshGeometry;
class MeshTemplateSchema;

struct BuiltMesh {
    std::unique_ptr<MeshGeometry> geometry;
    std::unique_ptr<MeshHierarchy> hierarchy;                       // null for a mesh without subobjects
    BoundingBox4 bounds;                                            // of the rest pose
    std::vector<std::pair<std::string, AnimationData>> animations;  // file name, data

    BuiltMesh();
    ~BuiltMesh();
    BuiltMesh(BuiltMesh&&) noexcept;
    BuiltMesh& operator=(BuiltMesh&&) noexcept;
};

// Builds a mesh from a source text. False with error (naming sourceName and
// the key) when the source is refused.
bool BuildMeshFromSource(const std::string& jsonText, const std::string& sourceName, BuiltMesh& out,
                         std::string& error);
bool BuildMeshFromFile(const std::string& path, BuiltMesh& out, std::string& error);

// Hands geometry and hierarchy to the template and sets its static and
// collision boxes to the mesh's bounds.
void ApplyMeshToTemplate(BuiltMesh& mesh, MeshTemplateSchema& meshTemplate);

// The template cooker's builder for "MeshTemplate": reads the mesh source its
// "Imported from file" names, relative to the template source's folder or to
// one of that folder's ancestors.
bool BuildMeshTemplateClassData(MeshTemplateSchema& meshTemplate, const std::string& templateSource,
                                std::string& error);

// Installs the builder in the template cooker (cook_templates does at
// start-up; tests may call it again).
void RegisterMeshTemplateCooking();
