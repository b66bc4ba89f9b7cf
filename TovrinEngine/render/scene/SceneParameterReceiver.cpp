#include "render/scene/SceneParameterReceiver.h"

namespace {

SceneParameterActivation gLast;

class RecordingReceiver : public SceneParameterReceiver {
public:
    void QueueUpdate(SceneParametersRenderObject* parameters, float blendSeconds, uint32_t flags) override
    {
        const uint32_t count = gLast.count + 1;
        gLast = {parameters, blendSeconds, flags, false, count};
    }
    void SetSceneParameters(SceneParametersRenderObject* parameters) override
    {
        const uint32_t count = gLast.count + 1;
        gLast = {parameters, 0.0f, 0, true, count};
    }
};

RecordingReceiver gDefaultReceiver;
SceneParameterReceiver* gReceiver = &gDefaultReceiver;

}  // namespace

void SetSceneParameterReceiver(SceneParameterReceiver* receiver)
{
    gReceiver = receiver ? receiver : &gDefaultReceiver;
}

SceneParameterReceiver& GetSceneParameterReceiver()
{
    return *gReceiver;
}

const SceneParameterActivation& GetLastSceneParameterActivation()
{
    return gLast;
}

void ResetLastSceneParameterActivation()
{
    gLast = SceneParameterActivation();
}
