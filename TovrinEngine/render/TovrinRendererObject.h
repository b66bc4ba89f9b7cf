#pragma once
// Base of the render-side objects: reflected objects ("TovrinRendererObject", no properties
// of its own) that live on the render side and are deleted there. The application side
// creates one, marks it created, changes it only through object commands
// (RENDERTASK_OBJECT_COMMAND) and, when done, calls Release and forgets it; the render
// thread deletes it at that point of the task stream (in-frame) or through a render job.

#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class ClassDescriptor;

class TovrinRendererObject : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(TovrinRendererObject)

    TovrinRendererObject() = default;
    ~TovrinRendererObject() override;
    TovrinRendererObject(const TovrinRendererObject&) = delete;
    TovrinRendererObject& operator=(const TovrinRendererObject&) = delete;

    // Every creator calls it right after construction.
    void MarkCreated() { created_ = 1; }
    bool IsCreated() const { return created_ != 0; }
    bool IsReleaseRequested() const { return releaseRequested_ != 0; }

    // Application thread. Runs OnRelease, marks the object and has it deleted
    // on the render thread: with inFrame at this point of the frame's task
    // stream (RENDERTASK_RELEASE_OBJECT), else through an auto-deleted job on the resource
    // creation queue. After Release the caller forgets the object.
    void Release(bool inFrame);

    // Render thread: deletes the object (its deleting destructor).
    static void Delete(TovrinRendererObject* object);

protected:
    // Runs first in Release, on the releasing thread.
    virtual void OnRelease() {}

private:
    uint8_t created_ = 0;
    uint8_t releaseRequested_ = 0;
};
