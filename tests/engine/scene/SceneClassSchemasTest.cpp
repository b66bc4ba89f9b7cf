// The two registration lists of the scene's split classes: the content
// tools' list makes every one of them as its schema (no behaviour comes
// along), the engine's list makes the behaviour classes under the same names.
// Each list runs in a program of its own (a class keeps the first creator it
// is registered with): this one holds the schema list alone.

#include "SceneClassSchemasTable.h"

#include "core/CoreClasses.h"
#include "core/reflection/ClassDescriptor.h"
#include "scene/SceneClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace scenetest {
namespace {

TEST(SceneClassSchemasTest, TheSchemaListMakesEachTemplateAndItsEntityAsSchemasUnderTheirNames)
{
    RegisterCoreClasses();
    RegisterSceneClassSchemas();
    for (const SplitSceneClass& split : kSplitSceneClasses) {
        SCOPED_TRACE(split.templateName);
        std::unique_ptr<RTTIPropertiesBase> made(ClassFactory::Create(split.templateName));
        auto* entityTemplate = dynamic_cast<EntityTemplate*>(made.get());
        ASSERT_NE(entityTemplate, nullptr);
        EXPECT_STREQ(entityTemplate->GetClassDescriptor()->GetName(), split.templateName);
        EXPECT_STREQ(entityTemplate->GetClassName(), split.templateName);
        if (split.IsTemplateBehaviour) {
            EXPECT_FALSE(split.IsTemplateBehaviour(entityTemplate));
        }

        Entity* entity = entityTemplate->CreateEntityInstance();
        ASSERT_NE(entity, nullptr);
        EXPECT_STREQ(entity->GetClassDescriptor()->GetName(), split.entityName);
        EXPECT_FALSE(split.IsEntityBehaviour(entity));
        entity->Destroy();
    }
}

}  // namespace
}  // namespace scenetest
