// The camera classes' descriptors, apart from the cameras' behaviour: a
// program that only reads camera data (the content tools) links no renderer
// posting through them.

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/camera/BaseCamera.h"
#include "scene/camera/GameCameraController.h"
#include "scene/camera/GameCameraControllerCamera.h"
#include "scene/camera/PerspectiveCamera.h"
#include "scene/camera/QCBaseCameraSubcontroller.h"
#include "scene/camera/QCRTSCameraSubcontroller.h"
#include "scene/camera/TargetViewCamera.h"

// The parent named here is ReflectionRoot, although the C++ base is RTTIPropertiesBase. The
// viewport, background colour and matrices are not registered as properties.
TOVRIN_CLASS_DESCRIPTOR(BaseCamera, "BaseCamera", ReflectionRoot)
{
}

// The body takes the address of protected members, so it needs the class's own access rights; a
// plain free function would not compile.
TOVRIN_CLASS_DESCRIPTOR(YawPitchCamera, "YawPitchCamera", BaseCamera)
{
    // Both properties are bound to the members themselves. The limit of [-90, 90] on pitch is kept
    // by RotateLocal and SetYawPitch, not by this registration.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Yaw", &YawPitchCamera::yaw_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Pitch", &YawPitchCamera::pitch_));
}

TOVRIN_CLASS_DESCRIPTOR(PerspectiveCamera, "PerspectiveCamera", YawPitchCamera)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("Eye position", &PerspectiveCamera::eye_));
}

// Target and distance complete the orbit; its two angles are the Yaw and Pitch registered by the
// parent class.
TOVRIN_CLASS_DESCRIPTOR(TargetViewCamera, "TargetViewCamera", YawPitchCamera)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Target position", &TargetViewCamera::target_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("View distance", &TargetViewCamera::distance_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("FOV", &TargetViewCamera::fov_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("zNear", &TargetViewCamera::zNear_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("zFar", &TargetViewCamera::zFar_));
}

// Descends from BaseCamera directly, so it has no Yaw or Pitch property: the orientation is a
// whole quaternion.
TOVRIN_CLASS_DESCRIPTOR(GameCameraControllerCamera, "GameCameraControllerCamera", BaseCamera)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Position", &GameCameraControllerCamera::position_));
    d->AddProperty(MakeProperty<PROPERTY_QUATERNION>("Rotation", &GameCameraControllerCamera::rotation_));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Scale", &GameCameraControllerCamera::scale_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("FOV", &GameCameraControllerCamera::fov_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("zNear", &GameCameraControllerCamera::zNear_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("zFar", &GameCameraControllerCamera::zFar_));
}

TOVRIN_CLASS_DESCRIPTOR(QCBaseCameraSubcontroller, "QCBaseCameraSubcontroller", ReflectionRoot)
{
}

TOVRIN_CLASS_DESCRIPTOR(QCRTSCameraSubcontroller, "QCRTSCameraSubcontroller", QCBaseCameraSubcontroller)
{
}

// Adds nothing to the parent's pose and lens properties; the subcontroller list, blend and shake
// are not registered here.
TOVRIN_CLASS_DESCRIPTOR(GameCameraController, "GameCameraController", GameCameraControllerCamera)
{
}
