#pragma once
// What the renderer calls back into the game while it draws a scene: the
// game delegate implements it (the layers above the renderer hand it over
// with TovrinRenderer::SetGameDelegate, task 9). The scene pass calls
// OnRenderScene once per scene drawn, after the scene's target is bound
// and cleared and before the deferred pass, on the render thread; what it
// draws is the game's. The default draws nothing.

class TovrinRenderer;

class SceneRenderHook {
public:
    virtual ~SceneRenderHook() = default;
    // Render thread.
    virtual void OnRenderScene(TovrinRenderer& /*renderer*/) {}
};
