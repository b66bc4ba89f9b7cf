/*
 * Holds the entered renderer in one atomic pointer; the release store in Enter pairs with the
 * acquire load in GetInstance, so a reader sees what was written before entering.
 */
#include "render/RendererPosts.h"

#include <atomic>

namespace {

std::atomic<RendererPosts*> gPosts{nullptr};

}  // namespace

RendererPosts* RendererPosts::GetInstance()
{
    return gPosts.load(std::memory_order_acquire);
}

RendererPosts* RendererPosts::GetRunningInstance()
{
    RendererPosts* renderer = GetInstance();
    return renderer && renderer->IsPosting() ? renderer : nullptr;
}

void RendererPosts::Enter(RendererPosts* renderer)
{
    gPosts.store(renderer, std::memory_order_release);
}

void RendererPosts::Leave(RendererPosts* renderer)
{
    // If another renderer has entered since, the exchange fails and that one stays registered.
    gPosts.compare_exchange_strong(renderer, nullptr, std::memory_order_acq_rel);
}
