/*
 * Brings the engine up for one test and takes it down again: mounts first, then a headless view,
 * the renderer on it and the resource manager. A step that fails leaves its reason in a string and
 * later steps are not run, so the caller checks that string before touching the renderer. Frame
 * helpers begin a frame on the screen and, after the caller's drawing, end it and read it back;
 * the last function compares such a picture with a stored one.
 */
#include "AssetTestSupport.h"

#include "render/shaders/ShaderManager.h"

#include "core/base/GameConsole.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"

#include <algorithm>
#include <cstdlib>

AssetEnvironment::AssetEnvironment(const AssetFolders& folders, int width, int height)
{
    // The mounts are shared by the whole process, so those of an earlier test go first.
    FileSystem::UnmountAll();
    FileSystem::MountDirectory("locals", folders.dataRoot.c_str());
    FileSystem::MountDirectory("common",
                               (folders.common.empty() ? folders.dataRoot + "/Common" : folders.common).c_str());
    FileSystem::MountDirectory("textures",
                               (folders.textures.empty() ? folders.dataRoot + "/textures" : folders.textures).c_str());

    view_.reset(CreateHeadlessGLView(width, height));
    if (!view_->Initialize()) {
        failure_ = std::string("no headless GL ES 2 context: ") + view_->GetLastError();
        // renderer_ stays null on this path, which the destructor allows for.
        return;
    }
    renderer_ = std::make_unique<TovrinRenderer>();
    renderer_->SetView(view_.get());
    renderer_->AddFeature(fonts_);
    renderer_->SetInitialScreenSize(width, height, 7, 0);
    if (!renderer_->Start(0, 1)) {
        failure_ = std::string("GL initialisation failed: ") + view_->GetLastError();
        return;
    }
    RegisterRenderResourceKinds();
    resourceManagerStarted_ = gResourceManager.Start(false);
    if (!resourceManagerStarted_)
        failure_ = "the resource manager did not start";
}

AssetEnvironment::~AssetEnvironment()
{
    // The shader manager and the resources go while the renderer and its view still exist; view_
    // itself is destroyed only after this body has run.
    gShaderManager.Close();
    if (resourceManagerStarted_)
        gResourceManager.Stop();
    for (int type = 0; type < RESOURCE_TYPE_COUNT; ++type)
        ResourceManager::SetContainerFactory(type, nullptr);
    if (renderer_) {
        renderer_->ReleaseDeviceResources();
        renderer_->Close();
        renderer_.reset();
    }
    FileSystem::UnmountAll();
}

void AssetEnvironment::BeginScreenFrame(int width, int height)
{
    renderer_->BeginFrame(FrameClocks(), 1);
    renderer_->BeginRenderTarget(RENDERTARGET_SCREEN);
    RenderViewport viewport;
    viewport.width = uint32_t(width);
    viewport.height = uint32_t(height);
    renderer_->SetViewport(viewport);
}

void AssetEnvironment::BeginCameraFrame(const Vector& eye, const Vector& up, const Vector& clearColour)
{
    Matrix view;
    view.LoadLookAtLH(eye, Vector(0, 0, 0, 1), up);
    Matrix projection;
    projection.LoadPerspectiveFovLH(60.0f, 1.0f, 0.1f, 100.0f);
    Matrix world;
    // The camera's own placement is the inverse of the view matrix.
    world.Inverse(view);
    BeginScreenFrame(64, 64);
    renderer_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, clearColour, 1.0f, 0);
    renderer_->SetCamera(view, projection, world);
}

bool AssetEnvironment::EndFrameAndCapture(FrameImage& frame)
{
    renderer_->WaitForFrame(0);
    renderer_->EndFrame(0);
    renderer_->WaitForFrame(0);
    renderer_->Flush(1);
    return view_->CopyPresentedFrame(frame);
}

void ExpectSamePicture(const FrameImage& drawn, const std::string& referencePath, const char* writeVariable)
{
    if (const char* out = std::getenv(writeVariable)) {
        // The ASSERT and SKIP macros return from this function only, not from the test that called
        // it, so code after the call would still run.
        ASSERT_TRUE(drawn.SavePNG(out));
        GTEST_SKIP() << "pictures written to " << out;
    }
    FrameImage kept;
    ASSERT_TRUE(kept.LoadPNG(referencePath.c_str())) << referencePath;
    ASSERT_EQ(kept.GetWidth(), drawn.GetWidth());
    ASSERT_EQ(kept.GetHeight(), drawn.GetHeight());
    int differing = 0;
    int largest = 0;
    for (int y = 0; y < drawn.GetHeight(); ++y) {
        for (int x = 0; x < drawn.GetWidth(); ++x) {
            const uint32_t a = drawn.GetPixel(x, y);
            const uint32_t b = kept.GetPixel(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            // A pixel counts once however many channels differ: 0xFF000080 against 0xFF000083 adds
            // 1 here and gives a largest difference of 3.
            differing += a != b ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << "pixels differing from " << referencePath
                            << "; largest difference in a channel: " << largest;
}
