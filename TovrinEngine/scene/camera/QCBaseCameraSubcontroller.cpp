#include "scene/camera/QCBaseCameraSubcontroller.h"

#include "core/reflection/ClassDescriptor.h"

ClassDescriptor* QCBaseCameraSubcontroller::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "QCBaseCameraSubcontroller", nullptr, nullptr);
    return descriptor;
}

static const ClassRegistration registerQCBaseCameraSubcontroller(&QCBaseCameraSubcontroller::GetStaticClassDescriptor);

void QCBaseCameraSubcontroller::Release()
{
    // Script handles are safe pointers: deleting the object nulls them.
    delete this;
}

void QCBaseCameraSubcontroller::SetRotation(float a, float b, float c)
{
    rotation_.LoadXRotation(a);
    Quaternion turn;
    turn.LoadYRotation(c);
    rotation_.Mul(turn);
    turn.LoadZRotation(b);
    rotation_.Mul(turn);
}
