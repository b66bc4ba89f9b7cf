/*
 * Ends the life of a render-side object: after OnRelease, deletion goes to the renderer's in-frame
 * release or a submitted job, or happens here when no renderer exists.
 */
#include "render/TovrinRendererObject.h"

#include "render/RenderJob.h"
#include "render/TovrinRenderer.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"

TOVRIN_CLASS_DESCRIPTOR(TovrinRendererObject, "TovrinRendererObject", ReflectionRoot)
{
    // Render objects are made by their subsystems, never by name.
}

TovrinRendererObject::~TovrinRendererObject() = default;

void TovrinRendererObject::Release(bool inFrame)
{
    // Called before any deletion path, while the derived override can still be dispatched; from
    // the base destructor it could not.
    OnRelease();
    releaseRequested_ = 1;
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "TovrinRendererObject: Release without a renderer; the object is deleted here");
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
