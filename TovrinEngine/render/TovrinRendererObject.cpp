#include "render/TovrinRendererObject.h"

#include "render/RenderJob.h"
#include "render/TovrinRenderer.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"

ClassDescriptor* TovrinRendererObject::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    // Render objects are made by their subsystems, never by name.
    descriptor = DeclareClass(className ? className : "TovrinRendererObject", nullptr, nullptr);
    return descriptor;
}

TovrinRendererObject::~TovrinRendererObject() = default;

void TovrinRendererObject::Release(bool inFrame)
{
    OnRelease();
    releaseRequested_ = 1;
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRendererObject: Release without a renderer; the object is deleted here");
        delete this;
        return;
    }
    if (inFrame) {
        renderer->ReleaseObjectInFrame(this);
        return;
    }
    (new RenderObjectDeleteJob(this, false))->Submit(false);
}

void TovrinRendererObject::Delete(TovrinRendererObject* object)
{
    delete object;
}
