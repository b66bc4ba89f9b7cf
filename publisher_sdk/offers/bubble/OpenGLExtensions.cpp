/*
 * Looks for the debug marker extension in the current context's extension string and forwards
 * group pushes and pops to the entry points the resolver finds. The static forms go through one
 * shared instance, made on first use under a lock. The resolver is consulted only while an
 * instance is caching, so it has to be installed before the first successful Cache; a later one
 * takes effect only in a new instance, after ReleaseInstance.
 */
#include "publisher_sdk/offers/bubble/OpenGLExtensions.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <memory>
#include <mutex>

namespace {

std::mutex gSharedLock;
std::unique_ptr<OpenGLExtensions> gShared;
OpenGLExtensions::ProcResolver gResolver;

}  // namespace

OpenGLExtensions& OpenGLExtensions::SharedInstance()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    if (!gShared)
        gShared = std::make_unique<OpenGLExtensions>();
    return *gShared;
}

void OpenGLExtensions::ReleaseInstance()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    gShared.reset();
}

bool OpenGLExtensions::HasSharedInstance()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    return gShared != nullptr;
}

void OpenGLExtensions::SetProcResolver(ProcResolver resolver)
{
    gResolver = std::move(resolver);
}

void OpenGLExtensions::CacheOpenGLESExtensions()
{
    SharedInstance().Cache();
}

void OpenGLExtensions::PushGroupMarker(const std::string& name)
{
    SharedInstance().Push(name);
}

void OpenGLExtensions::PopGroupMarker()
{
    SharedInstance().Pop();
}

OpenGLExtensions::OpenGLExtensions()
{
    Cache();
}

void OpenGLExtensions::Cache()
{
    if (cached_)
        return;
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!text)
        return;
    const std::string extensions(text);
    size_t start = 0;
    // For "A B" the tokens start at 0 and 2, then start becomes 4, past the size of 3, and the
    // loop ends.
    while (start <= extensions.size()) {
        size_t end = extensions.find(' ', start);
        if (end == std::string::npos)
            end = extensions.size();
        // The whole token has to match, so a longer extension name with the same beginning does
        // not count.
        if (extensions.compare(start, end - start, "GL_EXT_debug_marker") == 0 &&
            end - start == std::string("GL_EXT_debug_marker").size())
            debugMarkerAvailable_ = true;
        start = end + 1;
    }
    if (debugMarkerAvailable_ && gResolver) {
        push_ = gResolver("glPushGroupMarkerEXT");
        pop_ = gResolver("glPopGroupMarkerEXT");
    }
    // One missing entry point turns both markers off, which lets Push and Pop call their pointers
    // without a null check.
    if (!push_ || !pop_)
        debugMarkerAvailable_ = false;
    cached_ = true;
}

void OpenGLExtensions::Push(const std::string& name)
{
    if (!debugMarkerAvailable_)
        return;
    reinterpret_cast<PFNGLPUSHGROUPMARKEREXTPROC>(push_)(0, name.c_str());
}

void OpenGLExtensions::Pop()
{
    if (!debugMarkerAvailable_)
        return;
    reinterpret_cast<PFNGLPOPGROUPMARKEREXTPROC>(pop_)();
}
