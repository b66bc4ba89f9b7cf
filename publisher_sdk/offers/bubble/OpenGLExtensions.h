#pragma once
// The GL debug-marker extension, detected once per shared instance: render
// passes show up as named groups in GPU frame captures when the context has
// GL_EXT_debug_marker, and the marker calls cost nothing when it has not.
// The entry points are found through the resolver the GL view installs
// (SetProcResolver) before the first frame.
//
// The loop's thread with a context current; the shared instance's creation
// holds a lock.

#include <functional>
#include <string>

class OpenGLExtensions {
public:
    using ProcResolver = std::function<void*(const char* name)>;

    static OpenGLExtensions& SharedInstance();
    static void ReleaseInstance();
    static bool HasSharedInstance();
    static void SetProcResolver(ProcResolver resolver);

    // Class-level forms that work on the shared instance.
    static void CacheOpenGLESExtensions();
    static void PushGroupMarker(const std::string& name);
    static void PopGroupMarker();

    OpenGLExtensions();
    // Reads the extension string; without a current context it stays
    // uncached and tries again at the next call.
    void Cache();
    void Push(const std::string& name);
    void Pop();
    bool IsCached() const { return cached_; }
    bool DebugMarkerAvailable() const { return debugMarkerAvailable_; }

private:
    bool cached_ = false;
    bool debugMarkerAvailable_ = false;
    void* push_ = nullptr;
    void* pop_ = nullptr;
};
