/*
 * Draws the bubble scene's frames into a platform GL view and presents them. Display rebuilds the
 * framebuffer binding if a layout asked for it, makes the context current, lets the delegate draw,
 * presents, and puts the earlier context back. The current context is recorded per thread, and
 * BindContext and UnbindContext work from that record. Update moves the background colour between
 * frames and leaves a flag that tells Display whether the clear colour has to be sent again.
 */
#include "publisher_sdk/offers/bubble/OpenGLView.h"

#include "publisher_sdk/offers/bubble/BubbleLog.h"
#include "publisher_sdk/offers/bubble/OpenGLExtensions.h"

#include "platform/gl/GLView.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace {

// GL contexts are current per thread, so the record is too; it knows only of changes made through
// SetCurrentContext.
thread_local GLView* tCurrentContext = nullptr;

}  // namespace

GLView* OpenGLView::CurrentContext()
{
    return tCurrentContext;
}

bool OpenGLView::SetCurrentContext(GLView* context)
{
    if (!context) {
        if (tCurrentContext)
            tCurrentContext->ReleaseCurrent();
        tCurrentContext = nullptr;
        return true;
    }
    // On failure the record keeps its old value, so a context that did not become current is not
    // reported as such.
    if (!context->MakeCurrent())
        return false;
    tCurrentContext = context;
    return true;
}

std::unique_ptr<OpenGLView> OpenGLView::Create(const BubbleRect& frame, GLView* context)
{
    if (!context) {
        BubbleWarning("DodeviDOR - Invalid context specified when initialisatising OpenGLView");
        return nullptr;
    }
    return std::unique_ptr<OpenGLView>(new OpenGLView(frame, context));
}

OpenGLView::OpenGLView(const BubbleRect& frame, GLView* context) : context_(context), bounds_(frame)
{
    // The bounds are in the view's own coordinates, so the frame's origin survives only in the
    // centre: a frame at (10, 20) sized 100 x 50 gives the centre (60, 45).
    bounds_.x = 0.0f;
    bounds_.y = 0.0f;
    center_ = Point2f{frame.x + frame.width * 0.5f, frame.y + frame.height * 0.5f};
    // The extensions are read once a context is current (the first frame
    // tries again when none is current yet).
    if (tCurrentContext)
        OpenGLExtensions::CacheOpenGLESExtensions();
}

OpenGLView::~OpenGLView() = default;

bool OpenGLView::CreateFramebuffer()
{
    if (!context_ || !context_->CreateFramebuffer())
        return false;
    // The name and size are copied on every rebuild, because SetupView takes the viewport from
    // them and Display compares the bound framebuffer with this name.
    viewFramebuffer_ = context_->GetFramebuffer();
    backingWidth_ = context_->GetWidth();
    backingHeight_ = context_->GetHeight();
    context_->BindFramebuffer();
    if (!CheckFrameBufferCreated()) {
        BubbleWarning("[DodeviDOR] failed to make complete framebuffer object %x",
                      unsigned(glCheckFramebufferStatus(GL_FRAMEBUFFER)));
        return false;
    }
    return true;
}

bool OpenGLView::CheckFrameBufferCreated() const
{
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool OpenGLView::DestroyFramebuffer()
{
    // The platform view owns the storage (as a layer owns its drawable); the
    // bubble view only lets go of it.
    viewFramebuffer_ = 0;
    return context_ != nullptr;
}

bool OpenGLView::RecreateFrameBuffer()
{
    if (!BindContext())
        return false;
    // The size has to be read before SetupView uses it, and the delegate is told last, when the
    // viewport and bounds are already the new ones. The context stays bound throughout, and the
    // failure path restores the earlier one too.
    if (!DestroyFramebuffer() || !CreateFramebuffer()) {
        UnbindContext();
        return false;
    }
    SetupView();
    if (delegate_)
        delegate_->OnSetupView();
    UnbindContext();
    return true;
}

void OpenGLView::SetupView()
{
    // Only the order of the sides changes: 320 x 480 in orientation 3 becomes 480 x 320 with its
    // centre at (240, 160). An orientation outside 1 to 4 leaves the bounds as they are.
    const float w = bounds_.width;
    const float h = bounds_.height;
    if (IsRunningInLandscape(interfaceOrientation_)) {
        bounds_.width = std::max(w, h);
        bounds_.height = std::min(w, h);
    } else if (IsRunningInPortrait(interfaceOrientation_)) {
        bounds_.width = std::min(w, h);
        bounds_.height = std::max(w, h);
    }
    center_ = Point2f{bounds_.width * 0.5f, bounds_.height * 0.5f};
    glViewport(0, 0, backingWidth_, backingHeight_);
    glEnable(GL_BLEND);
    SetClearColour();
}

void OpenGLView::SetTargetBackgroundColour(const std::optional<BubbleColour>& colour)
{
    targetBackgroundColour_ = colour;
    if (backgroundLayerEnabled_)
        backgroundColourChanged_ = true;
}

void OpenGLView::Update(double timestep, double nominalTimestepFactor)
{
    if (backgroundLayerEnabled_)
        backgroundColourChanged_ = UpdateBackgroundColour(timestep, nominalTimestepFactor);
}

bool OpenGLView::UpdateBackgroundColour(double /*timestep*/, double nominalTimestepFactor)
{
    // With either colour absent there is nothing to fade between, and the false result clears the
    // changed flag in Update.
    if (!targetBackgroundColour_ || !currentBackgroundColour_)
        return false;
    const BubbleColour target = *targetBackgroundColour_;
    BubbleColour current = *currentBackgroundColour_;
    const float delta[4] = {target.red - current.red, target.green - current.green, target.blue - current.blue,
                            target.alpha - current.alpha};
    if (std::all_of(std::begin(delta), std::end(delta), [](float d) { return std::fabs(d) <= 0.001f; }))
        return false;
    // The step is a share of the remaining gap, so the fade slows down as it nears the target:
    // with a factor of 1, a component going from 0 to 1 reads 0.2, then 0.36, then 0.488.
    const float k = float(nominalTimestepFactor) * 0.2f;
    current.red += k * delta[0];
    current.green += k * delta[1];
    current.blue += k * delta[2];
    current.alpha += k * delta[3];
    currentBackgroundColour_ = current;
    return true;
}

void OpenGLView::SetClearColour()
{
    // Without a current colour the default BubbleColour is used and a warning logged.
    BubbleColour colour;
    if (currentBackgroundColour_)
        colour = *currentBackgroundColour_;
    else
        BubbleWarning("Failed to retrieve component colours from background colour property");
    glClearColor(colour.red, colour.green, colour.blue, colour.alpha);
}

void OpenGLView::Display()
{
    if (!context_)
        return;
    // The flag is cleared only after a successful rebuild, so a failed one skips this frame and is
    // tried again at the next Display.
    if (recreateBuffers_) {
        if (!RecreateFrameBuffer()) {
            BubbleWarning("[DodeviDOR] Failed to recreate buffers");
            return;
        }
        recreateBuffers_ = false;
    }
    OpenGLExtensions::PushGroupMarker("DodeviDOR Render");
    BindContext();
    // Returns at once when already cached; otherwise this is the retry for a view built while no
    // context was current.
    OpenGLExtensions::CacheOpenGLESExtensions();
    GLint bound = 0;
    // The binding is asked of GL rather than assumed, since other code using the context may have
    // bound another framebuffer.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (GLuint(bound) != viewFramebuffer_)
        context_->BindFramebuffer();
    // The clear colour persists in the GL context, so it is sent again only while the fade is
    // moving.
    if (backgroundLayerEnabled_ && backgroundColourChanged_)
        SetClearColour();
    if (delegate_)
        delegate_->DrawInRect(*this, bounds_);
    context_->Present();
    UnbindContext();
    OpenGLExtensions::PopGroupMarker();
}

bool OpenGLView::BindContext()
{
    // There is one slot for the earlier context, so bind and unbind pairs must not nest. Display
    // keeps to this: RecreateFrameBuffer finishes its own pair before Display binds.
    previousContext_ = tCurrentContext;
    previousContextRemembered_ = true;
    if (previousContext_ == context_)
        return true;
    return SetCurrentContext(context_);
}

bool OpenGLView::UnbindContext()
{
    // A null previous context is a valid value meaning none was current, hence the separate flag
    // for whether anything was remembered.
    if (!previousContextRemembered_)
        return true;
    GLView* previous = previousContext_;
    previousContext_ = nullptr;
    previousContextRemembered_ = false;
    // The context was already current before the bind, so it stays current.
    if (previous == context_)
        return true;
    return SetCurrentContext(previous);
}

void OpenGLView::Cleanup()
{
    // The pair has to run before context_ is cleared, since both calls compare against it.
    // Afterwards Display returns at its null check.
    if (BindContext()) {
        DestroyFramebuffer();
        UnbindContext();
    }
    context_ = nullptr;
    previousContext_ = nullptr;
}
