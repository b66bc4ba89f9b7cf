// Mesh templates: cooked from a template source and a mesh source and read
// back, their collision box, animation and preset lookups, and templates
// without a hierarchy.

#include "engine/scene/mesh/MeshTestSupport.h"

#include "engine/scene/SceneTestSupport.h"

#include "MeshSource.h"
#include "TemplateCooker.h"

#include "TemplateClasses.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ClassDescriptor.h"
#include "render/mesh/MeshRenderData.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <unistd.h>

using namespace meshtest;

namespace {

namespace fs = std::filesystem;

// A scratch tree: <root>/meshes/<name> and <root>/templates/<name>.
class SourceTree {
public:
    // The process id keeps parallel test runs apart and the counter keeps trees within one process
    // apart, which matters where a test holds a second tree beside the fixture's.
    SourceTree()
    {
        root_ = fs::temp_directory_path() /
                ("tessary-meshes-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(root_ / "meshes");
        fs::create_directories(root_ / "templates" / "Units");
    }
    ~SourceTree()
    {
        // The overload taking an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Returns the full path of the written file. The folder must be one the constructor made,
    // because opening an output file creates no folders.
    std::string Write(const std::string& relative, const std::string& text) const
    {
        const fs::path path = root_ / relative;
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before its path is handed out.
        std::ofstream(path) << text;
        return path.string();
    }

private:
    static inline int counter_ = 0;
    fs::path root_;
};

// The expected numbers below come from this source. The box is centred at 0.5 with height 1 and
// spans y 0 to 1; the cylinder has the same centre and height but hangs on Arm, which is moved up
// by 1, so it spans 1 to 2. Two bones, two materials and two presets are counted as well.
const char* const kArmSource = R"({
  "materials": [{"name": "Metal"}, {"name": "Glass", "two sided": true}],
  "presets": ["Default", "iPad2"],
  "render passes": ["deferred", "outline"],
  "subobjects": [
    {"name": "Root", "bone": true},
    {"name": "Arm", "parent": "Root", "bone": true, "translation": [0, 1, 0]}
  ],
  "nodes": [{"name": "root", "first": "Root", "count": 2, "children": [{"name": "arm", "first": "Arm", "count": 1}]}],
  "parts": [
    {"shape": "box", "size": [1, 1, 1], "at": [0, 0.5, 0], "subobject": "Root", "material": "Metal"},
    {"shape": "cylinder", "radius": 0.2, "height": 1, "segments": 6, "at": [0, 0.5, 0], "subobject": "Arm",
     "material": "Glass", "color": [1, 0, 0, 1]}
  ],
  "animations": [{"file": "Arm/Wave", "channels": [
    {"subobject": "Arm", "rotations": [[0, [0, 0, 0]], [1, [0, 0, 90]]]}]}]
})";

// The mesh path is relative to the root of the scratch tree, two folders above the template file.
// The animations are listed in name order, which the lookup by bisection depends on.
const char* const kArmTemplate = R"({
  "class": "MeshTemplate",
  "guid": "11111111-2222-3333-4444-555555555555",
  "properties": {
    "Imported from file": "meshes/arm.mesh.json",
    "Collision box scale": [2, 1, 1, 1],
    "Exact LOS collision type": "Face",
    "Animations": [{"Name": "Idle", "File name": "Arm/Idle", "Time": 2.0},
                   {"Name": "Wave", "File name": "Arm/Wave", "Time": 1.5}]
  }
})";

// Serializes a geometry so that two of them, even of different classes, can be compared byte for
// byte.
std::vector<uint8_t> GeometryBytes(const MeshGeometry& geometry)
{
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    EXPECT_TRUE(geometry.WriteGeometry(writer));
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

class MeshTemplateTest : public ::testing::Test {
protected:
    // Runs before every test, so both registrations must tolerate being repeated in one process.
    void SetUp() override
    {
        RegisterTemplateCookingClasses();
        RegisterMeshTemplateCooking();
    }
    // The cookers' class list makes the template's schema (its data without the drawing).
    std::unique_ptr<MeshTemplateSchema> Cook(const std::string& templateText)
    {
        // The mesh source has to be on disk before Build runs, because the template text refers to
        // it by path.
        tree_.Write("meshes/arm.mesh.json", kArmSource);
        const std::string source = tree_.Write("templates/Units/Arm.json", templateText);
        TemplateCooker cooker;
        std::unique_ptr<EntityTemplate> made(cooker.Build(templateText, source));
        EXPECT_TRUE(made) << cooker.Error();
        // The caller owns the result. A failed build, or a template of another class, arrives as
        // an empty pointer, which the callers' ASSERT_TRUE catches.
        return std::unique_ptr<MeshTemplateSchema>(dynamic_cast<MeshTemplateSchema*>(made.release()));
    }

    SourceTree tree_;
};

TEST_F(MeshTemplateTest, ACookedTemplateReadsBackWithItsGeometryAndHierarchy)
{
    std::unique_ptr<MeshTemplateSchema> cooked = Cook(kArmTemplate);
    ASSERT_TRUE(cooked);
    ASSERT_NE(cooked->GetGeometry(), nullptr);
    ASSERT_NE(cooked->GetHierarchy(), nullptr);
    std::vector<uint8_t> file;
    ASSERT_TRUE(TemplateCooker::SerializeTemplate(*cooked, file));

    MeshTemplate read;
    FileReader reader(new MemoryInputStream(file.data(), uint32_t(file.size())));
    ASSERT_TRUE(read.ReadTemplateData(reader));
    // Nothing may be left over: reader and writer have to agree on the length of the data, not
    // just on the fields compared below.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    // The two objects may be of different classes, so both are passed as their common property
    // base and compared through the descriptor of the one read back.
    EXPECT_TRUE(read.GetClassDescriptor()->ArePropertiesEqual(static_cast<const RTTIPropertiesBase*>(cooked.get()),
                                                              static_cast<const RTTIPropertiesBase*>(&read)));
    ASSERT_NE(read.GetGeometry(), nullptr);
    EXPECT_EQ(GeometryBytes(*read.GetGeometry()), GeometryBytes(*cooked->GetGeometry()));
    // The cooked schema holds the geometry as data alone; the template read
    // back holds it as drawn. (A class keeps the first creator registered:
    // where this program registered the engine's drawn classes first, as a
    // run of all its tests in one process does, the cooker made the drawn
    // template, whose geometry is drawn too.)
    const bool schemaOnly = typeid(*cooked) == typeid(MeshTemplateSchema);
    EXPECT_EQ(dynamic_cast<MeshRenderData*>(cooked->GetGeometry()) != nullptr, !schemaOnly);
    EXPECT_NE(read.GetRenderData(), nullptr);
    ASSERT_NE(read.GetHierarchy(), nullptr);
    EXPECT_TRUE(*read.GetHierarchy() == *cooked->GetHierarchy());
    EXPECT_EQ(read.GetGeometry()->GetBoneCount(), 2u);
    EXPECT_EQ(read.GetGeometry()->GetPresetCount(), 2);
    // Two materials: the second one two-sided, both skinned and coloured.
    const MeshPreset& preset = read.GetGeometry()->GetPreset(0);
    // Asserted, as the lines below index both materials.
    ASSERT_EQ(preset.materials.Count(), 2);
    EXPECT_TRUE(preset.materials[1].flags & MESHMATERIAL_TWO_SIDED);
    EXPECT_NE(std::string(preset.materials[0].options.c_str()).find("SKINNING"), std::string::npos);
    // The static box is the mesh's rest bounds: the box from 0 to 1, the arm to 2.
    EXPECT_TRUE(Near(read.GetStaticBoundingBox().Max, Vector(0.5f, 2.0f, 0.5f, 1.0f)));
    EXPECT_EQ(read.GetAnimationCount(), 2);
    // The source's render passes, in the geometry's byte order.
    const uint8_t passes[MESHFLAGBYTE_COUNT] = {0, 1, 0, 1, 0, 0};
    for (int byte = 0; byte < MESHFLAGBYTE_COUNT; ++byte)
        EXPECT_EQ(read.GetGeometry()->GetFlagByte(byte), passes[byte]) << "byte " << byte;
}

TEST_F(MeshTemplateTest, AMissingMeshSourceRefusesTheTemplate)
{
    // A tree of its own, to which no mesh source is ever written.
    SourceTree tree;
    std::string text = kArmTemplate;
    // The search text must match kArmTemplate exactly: if it were not found, replace would get
    // npos as its position and throw.
    text.replace(text.find("meshes/arm.mesh.json"), std::strlen("meshes/arm.mesh.json"), "meshes/none.mesh.json");
    const std::string source = tree.Write("templates/Units/Arm.json", text);
    TemplateCooker cooker;
    std::unique_ptr<EntityTemplate> made(cooker.Build(text, source));
    EXPECT_FALSE(made);
    // The error has to name the missing path, so that whoever cooks the template can tell which
    // file is absent.
    EXPECT_NE(cooker.Error().find("meshes/none.mesh.json"), std::string::npos) << cooker.Error();
}

TEST_F(MeshTemplateTest, TheEffectiveCollisionBoxIsScaledThenMoved)
{
    MeshTemplate meshTemplate;
    // The unit cube runs from -1 to 1. In x the scale 2 gives -2 to 2; in y the scale 1 and the
    // offset 1 give 0 to 2; z stays -1 to 1 and w stays 1.
    meshTemplate.SetCollisionBox(BoundingBox4::UNITCUBE3D, Vector(2, 1, 1, 1), Vector(0, 1, 0, 0));
    EXPECT_EQ(meshTemplate.GetEffectiveCollisionBox().Min, Vector(-2, 0, -1, 1));
    EXPECT_EQ(meshTemplate.GetEffectiveCollisionBox().Max, Vector(2, 2, 1, 1));
}

TEST_F(MeshTemplateTest, AnimationsAreFoundByBisectionWithoutCase)
{
    MeshTemplate meshTemplate;
    DynArray<MeshTemplateAnimationDefinition> sorted;
    sorted.Add(MeshTemplateAnimationDefinition("Fire", "a", 1));
    // The lower-case name is deliberate: ignoring case it belongs between Fire and Walk, while a
    // plain byte comparison would put it after Walk.
    sorted.Add(MeshTemplateAnimationDefinition("idle", "b", 1));
    sorted.Add(MeshTemplateAnimationDefinition("Walk", "c", 1));
    meshTemplate.SetAnimations(sorted);
    EXPECT_EQ(meshTemplate.FindAnimation("IDLE"), 1);
    EXPECT_EQ(meshTemplate.FindAnimation("walk"), 2);
    EXPECT_EQ(meshTemplate.FindAnimation("Run"), -1);
    EXPECT_EQ(meshTemplate.FindAnimation(nullptr), -1);
    // Out of name order the search may miss a name that is there.
    DynArray<MeshTemplateAnimationDefinition> unsorted;
    unsorted.Add(MeshTemplateAnimationDefinition("Walk", "c", 1));
    unsorted.Add(MeshTemplateAnimationDefinition("Fire", "a", 1));
    unsorted.Add(MeshTemplateAnimationDefinition("Aim", "b", 1));
    meshTemplate.SetAnimations(unsorted);
    // The middle entry is Fire. Walk sorts after it, so the search goes on in the right half,
    // finds only Aim there and never looks at entry 0.
    EXPECT_EQ(meshTemplate.FindAnimation("Walk"), -1);
}

TEST_F(MeshTemplateTest, PresetsAreFoundByTextWithoutCaseOrByInternedName)
{
    std::unique_ptr<MeshTemplateSchema> cooked = Cook(kArmTemplate);
    ASSERT_TRUE(cooked);
    EXPECT_EQ(cooked->FindShaderPreset("IPAD2"), 1);
    EXPECT_EQ(cooked->FindShaderPresetById(NameString("iPad2")), 1);
    EXPECT_EQ(cooked->FindShaderPresetById(NameString()), -1);
    // A template that was never given a geometry has no presets to search and answers -1 as well.
    MeshTemplate empty;
    EXPECT_EQ(empty.FindShaderPreset("Default"), -1);
}

TEST_F(MeshTemplateTest, ATemplateWithoutHierarchyGivesItsEntitiesNoController)
{
    const char* const rigid = R"({"parts": [{"shape": "box"}]})";
    BuiltMesh mesh;
    std::string error;
    ASSERT_TRUE(BuildMeshFromSource(rigid, "rigid", mesh, error)) << error;
    // The source names no subobjects, so the builder leaves the hierarchy pointer null instead of
    // making an empty one.
    EXPECT_FALSE(mesh.hierarchy);
    MeshTemplate meshTemplate;
    ApplyMeshToTemplate(mesh, meshTemplate);
    // The template goes through its file form, so the absence of a hierarchy has to survive
    // writing and reading too.
    std::vector<uint8_t> file;
    ASSERT_TRUE(TemplateCooker::SerializeTemplate(meshTemplate, file));
    MeshTemplate read;
    FileReader reader(new MemoryInputStream(file.data(), uint32_t(file.size())));
    ASSERT_TRUE(read.ReadTemplateData(reader));
    EXPECT_EQ(read.GetHierarchy(), nullptr);
    // Declared after the template it is initialized from, so it is destroyed first.
    MeshEntity entity;
    entity.InitFromTemplate(&read, ENTITYCREATION_DONOTCREATERENDERINGCONTEXT | ENTITYCREATION_NOGUIDGENERATION);
    EXPECT_EQ(entity.GetAnimationController(), nullptr);
    EXPECT_FALSE(entity.CheckFlag(ENTITYFLAG_ANIMATED));
}

// A mesh built from its source goes to the template as the geometry kind
// the template holds: data alone for the cookers' schema, render data for
// the template that draws; both write the built geometry's bytes.
TEST_F(MeshTemplateTest, ABuiltMeshTakesTheGeometryKindOfItsTemplateWithEveryField)
{
    const char* const source =
        R"({"parts": [{"shape": "box"}], "render passes": ["deferred", "outline"], "presets": ["Default", "iPad2"]})";
    // Has to be set before the meshes are built, since the checks at the end need the collision
    // vertices to be present.
    MeshGeometry::SetKeepCollisionVertices(true);
    std::string error;
    BuiltMesh forSchema;
    ASSERT_TRUE(BuildMeshFromSource(source, "box", forSchema, error)) << error;
    // The reference bytes are taken from the built mesh before ApplyMeshToTemplate has touched it.
    const std::vector<uint8_t> built = GeometryBytes(*forSchema.geometry);
    // The same source is built a second time so that each template gets a mesh of its own,
    // whatever applying does to the one it is given.
    BuiltMesh forTemplate;
    ASSERT_TRUE(BuildMeshFromSource(source, "box", forTemplate, error)) << error;

    MeshTemplateSchema schema;
    ApplyMeshToTemplate(forSchema, schema);
    MeshTemplate drawn;
    ApplyMeshToTemplate(forTemplate, drawn);
    ASSERT_NE(schema.GetGeometry(), nullptr);
    EXPECT_EQ(dynamic_cast<MeshRenderData*>(schema.GetGeometry()), nullptr);
    ASSERT_NE(drawn.GetRenderData(), nullptr);
    EXPECT_EQ(GeometryBytes(*schema.GetGeometry()), built);
    EXPECT_EQ(GeometryBytes(*drawn.GetGeometry()), built);
    // What the block does not carry is copied too: the box and the collision vertices.
    const MeshGeometry& data = *schema.GetGeometry();
    const MeshRenderData& render = *drawn.GetRenderData();
    EXPECT_EQ(render.GetLocalBox().Min.x, data.GetLocalBox().Min.x);
    EXPECT_EQ(render.GetLocalBox().Max.y, data.GetLocalBox().Max.y);
    // Both pointers are asserted, because memcmp below reads through them.
    ASSERT_NE(data.GetCollisionVertices(), nullptr);
    ASSERT_NE(render.GetCollisionVertices(), nullptr);
    // Equal formats come first: the comparison below sizes both buffers by the stride of one of
    // them, as vertex count times stride.
    EXPECT_EQ(render.GetCollisionFormat(), data.GetCollisionFormat());
    EXPECT_EQ(std::memcmp(render.GetCollisionVertices(), data.GetCollisionVertices(),
                          size_t(data.GetVertexCount()) * data.GetCollisionStride()),
              0);
}

TEST_F(MeshTemplateTest, CutClassDataIsRefused)
{
    scenetest::ConsoleCapture console;
    std::unique_ptr<MeshTemplateSchema> cooked = Cook(kArmTemplate);
    ASSERT_TRUE(cooked);
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    ASSERT_TRUE(cooked->SaveClassData(writer));
    const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    // Steps of 7 sample the cuts instead of trying each one. The lengths 0, 7, 14 and 21 leave 0,
    // 3, 2 and 1 when divided by 4, so the cuts fall at every offset within a four-byte unit. The
    // full length is never reached.
    for (size_t length = 0; length < bytes.size(); length += 7) {
        // A fresh template for each cut, so nothing a refused load left behind can affect the next
        // one.
        MeshTemplate read;
        FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(length)));
        EXPECT_FALSE(read.LoadClassData(reader, kTemplateClassDataVersion)) << length;
    }
}

}  // namespace
