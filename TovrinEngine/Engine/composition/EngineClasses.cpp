/*
 * Runs the engine modules' class registration lists one after another in a fixed order, core
 * first; each list lives in its own module, and a new engine module joins by adding its call here.
 */
#include "Engine/composition/EngineClasses.h"

#include "core/CoreClasses.h"
#include "net/NetClasses.h"
#include "render/RenderClasses.h"
#include "render/RenderFormatClasses.h"
#include "render/particles/ParticleClasses.h"
#include "scene/SceneClasses.h"
#include "scene/sfx/SFXClasses.h"
#include "sequences/SequenceClasses.h"
#include "sound/SoundClasses.h"
#include "ui/UIClasses.h"

void RegisterEngineClasses()
{
    RegisterCoreClasses();
    RegisterRenderFormatClasses();
    RegisterParticleClasses();
    RegisterRenderClasses();
    RegisterSceneClasses();
    RegisterSFXClasses();
    RegisterUIClasses();
    RegisterSoundClasses();
    RegisterSequenceClasses();
    RegisterNetClasses();
}
