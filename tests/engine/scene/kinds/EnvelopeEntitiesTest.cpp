#include "scene/kinds/EnvelopeEntities.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/ReflectionTypes.h"
#include "engine/scene/SceneTestSupport.h"
#include "scene/EntityTypeHierarchy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using scenetest::SceneTest;

class EnvelopeEntitiesTest : public SceneTest {
protected:
    ColorEnvelopeTemplate* colorTemplate_ = Hold(new ColorEnvelopeTemplate);
    VectorEnvelopeTemplate* vectorTemplate_ = Hold(new VectorEnvelopeTemplate);
};

TEST_F(EnvelopeEntitiesTest, TemplateReadWithoutEnvelopeDataKeepsTheConstantOfItsKind)
{
    // A payload that ends before "Envelope": the envelope keeps its construction state.
    ColorEnvelopeTemplate colour;
    VectorEnvelopeTemplate vector;
    EXPECT_EQ(colour.GetEnvelope().GetConstant(), HDRColor::WHITE);
    EXPECT_EQ(vector.GetEnvelope().GetConstant(), Vector(1, 1, 1, 1));
    for (const Envelope* envelope :
         {static_cast<const Envelope*>(&colour.GetEnvelope()), static_cast<const Envelope*>(&vector.GetEnvelope())}) {
        EXPECT_EQ(envelope->GetKeyCount(), 0);
        EXPECT_EQ(envelope->GetInterpolation(), uint32_t(ENVELOPEINTERPOLATION_LINEAR));
        EXPECT_TRUE(envelope->IsEnabled());
        EXPECT_EQ(envelope->GetCombineMode(), ENVELOPECOMBINE_MULTIPLY);
    }
    EXPECT_EQ(colour.GetType(), uint32_t(ENTITY_COLOR_ENVELOPE));
    EXPECT_EQ(vector.GetType(), uint32_t(ENTITY_VECTOR_ENVELOPE));
}

TEST_F(EnvelopeEntitiesTest, EntitiesOfOneTemplateKeepIndependentCursors)
{
    vectorTemplate_->GetEnvelope().AddKey(0, Vector(0, 0, 0, 0));
    vectorTemplate_->GetEnvelope().AddKey(1024, Vector(2, 2, 2, 2));
    auto* a = static_cast<VectorEnvelopeEntity*>(MakeFrom(vectorTemplate_));
    auto* b = static_cast<VectorEnvelopeEntity*>(MakeFrom(vectorTemplate_));
    a->Advance(0.5f);
    // Keys times the constant (1, 1, 1, 1): halfway between 0 and 2.
    EXPECT_FLOAT_EQ(a->Evaluate().x, 1.0f);
    EXPECT_FLOAT_EQ(b->Evaluate().x, 0.0f);
    EXPECT_FLOAT_EQ(b->GetCursor().time, 0.0f);
}

TEST_F(EnvelopeEntitiesTest, ChangingATemplatePropertyRewindsEveryLiveEntity)
{
    colorTemplate_->GetEnvelope().AddKey(0, HDRColor(0, 0, 0, 255, 1.0f));
    colorTemplate_->GetEnvelope().AddKey(2048, HDRColor(255, 255, 255, 255, 1.0f));
    auto* a = static_cast<ColorEnvelopeEntity*>(MakeFrom(colorTemplate_));
    auto* b = static_cast<ColorEnvelopeEntity*>(MakeFrom(colorTemplate_));
    a->Advance(1.0f);
    b->Advance(1.5f);
    colorTemplate_->OnPropertyChanged("Envelope");
    EXPECT_FLOAT_EQ(a->GetCursor().time, 0.0f);
    EXPECT_FLOAT_EQ(b->GetCursor().time, 0.0f);
}

TEST_F(EnvelopeEntitiesTest, EnvelopeEntityIsAKindOfNullAndOfNothingElse)
{
    Entity* entity = MakeFrom(colorTemplate_);
    EXPECT_TRUE(EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_NULL));
    for (uint32_t other : {ENTITY_MESH, ENTITY_COMPOUND, ENTITY_SFX, ENTITY_LIGHT, ENTITY_VECTOR_ENVELOPE})
        EXPECT_FALSE(EntityTypeHierarchy::IsKindOf(entity->GetType(), other)) << other;
    EXPECT_STREQ(EntityTypeHierarchy::GetTemplateClassName(ENTITY_COLOR_ENVELOPE), "ColorEnvelopeTemplate");
    EXPECT_STREQ(EntityTypeHierarchy::GetTemplateClassName(ENTITY_VECTOR_ENVELOPE), "VectorEnvelopeTemplate");
}

TEST_F(EnvelopeEntitiesTest, TemplateRoundTripsItsEnvelopeThroughTheBinaryForm)
{
    colorTemplate_->GetEnvelope().AddKey(0, HDRColor(10, 20, 30, 255, 1.0f));
    colorTemplate_->GetEnvelope().AddKey(512, HDRColor(40, 50, 60, 255, 2.0f));
    colorTemplate_->GetEnvelope().AddLoop(0, 512, NameString("Pulse"));
    std::vector<uint8_t> bytes(colorTemplate_->SerializeToBuffer(nullptr, 0));
    colorTemplate_->SerializeToBuffer(bytes.data(), 0);
    ColorEnvelopeTemplate copy;
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(copy.DeserializeFromBuffer(reader, SERIALIZEFLAG_NO_LOAD_SCOPE));
    ASSERT_EQ(copy.GetEnvelope().GetKeyCount(), 2);
    EXPECT_EQ(copy.GetEnvelope().GetKeys()[1], HDRColor(40, 50, 60, 255, 2.0f));
    EXPECT_EQ(copy.GetEnvelope().FindLoop(NameString("Pulse")), 0);
}

}  // namespace
