// The content tools' registration list of the SFX element kinds makes every
// kind as its schema (nothing that plays comes along), and a definition the
// engine's kinds wrote reads back through the schemas and writes the same
// bytes again. A class keeps the first creator it is registered with, so
// this program holds the schema list alone (SFXClassBehavioursTest in
// SFXTest.cpp checks the engine's list).

#include "SFXClassSchemasTable.h"

#include "core/CoreClasses.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "scene/sfx/SFXClasses.h"
#include "scene/sfx/SFXDefinition.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sfxtest {
namespace {

class SFXClassSchemasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterSFXClassSchemas();
    }
};

TEST_F(SFXClassSchemasTest, TheSchemaListMakesEachKindAsItsSchemaUnderItsName)
{
    for (const SplitSFXKind& kind : kSplitSFXKinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<RTTIPropertiesBase> made(ClassFactory::Create(kind.name));
        auto* element = dynamic_cast<SFXElementDefinition*>(made.get());
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->GetClassDescriptor()->GetName(), kind.name);
        EXPECT_STREQ(element->GetClassName(), kind.name);
        EXPECT_FALSE(kind.IsKind(element));
        EXPECT_EQ(element->CreateInstance(), nullptr);
    }
}

std::vector<uint8_t> Stored(const SFXDefinition& definition)
{
    std::vector<uint8_t> bytes(definition.SerializeToBuffer(nullptr, 0));
    definition.SerializeToBuffer(bytes.data(), 0);
    return bytes;
}

TEST_F(SFXClassSchemasTest, ADefinitionOfEveryKindReadsBackAsSchemasAndWritesTheSameBytes)
{
    SFXDefinition written;
    auto* quad = new SFXQuadElementDefinition;
    quad->description.Set("flash");
    quad->SetFramesX(4);
    quad->blendingMode = 2;
    written.elements.Add(quad);
    auto* particles = new SFXParticleElementDefinition;
    GUID::FromString(particles->particleTemplate, "5a1d0c7e-0000-4000-8000-000000000001");
    written.elements.Add(particles);
    auto* mesh = new SFXMeshElementDefinition;
    mesh->shaderPreset = "Default";
    mesh->animation = "Spin";
    written.elements.Add(mesh);
    auto* point = new SFXPointLightElementDefinition;
    point->maskTexture = "SFX/mask.dds";
    written.elements.Add(point);
    auto* spot = new SFXSpotLightElementDefinition;
    spot->spotWidth = 45.0f;
    written.elements.Add(spot);
    auto* sound = new SFXSoundElementDefinition;
    sound->soundEntryName = "Explosion";
    sound->soundChannel = 3;
    written.elements.Add(sound);
    written.deleteTimeout = 2.5f;
    const std::vector<uint8_t> bytes = Stored(written);

    SFXDefinition read;
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(read.ReadStored(reader, 4));
    EXPECT_EQ(reader.GetRemaining(), 0u);
    ASSERT_EQ(read.GetElements().Count(), int(std::size(kSplitSFXKinds)));
    for (int i = 0; i < read.GetElements().Count(); ++i) {
        SCOPED_TRACE(kSplitSFXKinds[i].name);
        ASSERT_NE(read.GetElements()[i], nullptr);
        EXPECT_STREQ(read.GetElements()[i]->GetClassName(), kSplitSFXKinds[i].name);
        EXPECT_FALSE(kSplitSFXKinds[i].IsKind(read.GetElements()[i]));
    }
    EXPECT_EQ(Stored(read), bytes);
}

}  // namespace
}  // namespace sfxtest
