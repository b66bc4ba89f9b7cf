#pragma once
// A GL view that wraps another and passes every operation on to it: the base
// of the views that add something to each present (frame capture, the view
// layer's compositor) and override only what they change. It owns the inner
// view.
//
// Threads: those of the inner view (GLView.h).

#include "platform/gl/GLView.h"

#include <memory>

class ForwardingGLView : public GLView {
public:
    // Takes ownership of the inner view.
    explicit ForwardingGLView(GLView* inner) : inner_(inner) {}

    void SetDepthStencilRequest(bool depth, bool stencil) override { inner_->SetDepthStencilRequest(depth, stencil); }
    bool Initialize() override { return inner_->Initialize(); }
    bool MakeCurrent() override { return inner_->MakeCurrent(); }
    void ReleaseCurrent() override { inner_->ReleaseCurrent(); }
    void BindFramebuffer() override { inner_->BindFramebuffer(); }
    uint32_t GetFramebuffer() const override { return inner_->GetFramebuffer(); }
    uint32_t GetDepthRenderbuffer() const override { return inner_->GetDepthRenderbuffer(); }
    bool ResizeFramebuffer(int width, int height) override { return inner_->ResizeFramebuffer(width, height); }
    void ReleaseFramebuffer() override { inner_->ReleaseFramebuffer(); }
    bool CreateFramebuffer() override { return inner_->CreateFramebuffer(); }
    bool Present() override { return inner_->Present(); }
    void* GetProcAddress(const char* name) override { return inner_->GetProcAddress(name); }
    int GetWidth() const override { return inner_->GetWidth(); }
    int GetHeight() const override { return inner_->GetHeight(); }
    uint32_t GetPresentCount() const override { return inner_->GetPresentCount(); }
    bool CopyPresentedFrame(FrameImage& out) const override { return inner_->CopyPresentedFrame(out); }
    const char* GetLastError() const override { return inner_->GetLastError(); }

protected:
    GLView& Inner() const { return *inner_; }

private:
    std::unique_ptr<GLView> inner_;
};
