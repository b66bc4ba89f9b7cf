#include "scene/camera/QCBaseCameraSubcontroller.h"

#include "core/reflection/ClassDescriptor.h"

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
