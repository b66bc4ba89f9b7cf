// The engine's registration list makes the behaviour classes under their
// schemas' names: a template made by name is the behaviour class, and so is
// the entity it makes (SceneClassSchemasTest.cpp checks the tools' list).

#include "SceneClassSchemasTable.h"

#include "core/CoreClasses.h"
#include "core/reflection/ClassDescriptor.h"
#include "scene/SceneClasses.h"

#include <gtest/gtest.h>

#include <memory>

namespace scenetest {
namespace {

TEST(SceneClassBehavioursTest, TheEngineListMakesEachTemplateAndItsEntityAsBehaviourUnderTheSchemasNames)
{
    RegisterCoreClasses();
    RegisterSceneClasses();
    for (const SplitSceneClass& split : kSplitSceneClasses) {
        SCOPED_TRACE(split.templateName);
        std::unique_ptr<RTTIPropertiesBase> made(ClassFactory::Create(split.templateName));
        auto* entityTemplate = dynamic_cast<EntityTemplate*>(made.get());
        ASSERT_NE(entityTemplate, nullptr);
        EXPECT_STREQ(entityTemplate->GetClassDescriptor()->GetName(), split.templateName);
        if (split.IsTemplateBehaviour) {
            EXPECT_TRUE(split.IsTemplateBehaviour(entityTemplate));
        }

        Entity* entity = entityTemplate->CreateEntityInstance();
        ASSERT_NE(entity, nullptr);
        EXPECT_STREQ(entity->GetClassDescriptor()->GetName(), split.entityName);
        EXPECT_TRUE(split.IsEntityBehaviour(entity));
        entity->Destroy();
    }
}

}  // namespace
}  // namespace scenetest
