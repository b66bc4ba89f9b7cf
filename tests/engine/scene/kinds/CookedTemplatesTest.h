#pragma once
// The fixture of the kinds' tests that read cooked templates: sources put
// under <scratch>/source are cooked into <scratch>/Templates by the content
// tool's cooker, mounted as "templates" and read by the registry.

#include "TemplateCooker.h"
#include "engine/scene/SceneTestSupport.h"
#include "scene/TemplateRegistry.h"

#include "core/files/FileSystem.h"

#include <gtest/gtest.h>

#include <string>

class CookedTemplatesTest : public scenetest::SceneTest {
protected:
    void TearDown() override
    {
        SceneTest::TearDown();
        TemplateRegistry::Unload();
        FileSystem::UnmountAll();
    }
    // A template source (or a file a source imports) below the scratch
    // folder's "source".
    std::string SourcePath(const std::string& relative) const { return folder_ / ("source/" + relative); }
    // Cooks every source, mounts the result and loads the registry.
    void CookAndLoad()
    {
        TemplateCooker cooker;
        ASSERT_TRUE(cooker.CookFolder(folder_ / "source", folder_ / "Templates")) << cooker.Error();
        ASSERT_TRUE(FileSystem::MountDirectory("templates", (folder_ / "Templates").c_str()));
        TemplateRegistry::Load(true);
    }

    testsupport::ScratchFolder folder_;  // removed with the fixture
};
