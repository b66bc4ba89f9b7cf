// Postprocess: the screen quad in clip space over a full-screen texture.
// Without ENABLED it copies Texture0 times ConstantColor (the blurred screen
// behind modal panes, the unblurred frame). With ENABLED it composes the
// scene (Texture0) and its glow (Texture1):
// UserVSHParams[0], [1]: the top and bottom screen colours (alpha: amount);
// UserVSHParams[2].x: the zoom blur's step towards the centre (negative);
// UserVSHParams[3].xy: the RGB shift's offset in texture space.
// With UNGRADED the screen colours are not used.

attribute vec4 Position;
attribute vec4 UV0;

uniform vec4 ModelViewProjMatrix[4];
#ifdef ENABLED
uniform vec4 UserVSHParams[4];
#ifndef UNGRADED
varying vec4 vScreenColor;
#endif
#endif
#ifdef ZOOM_BLUR
varying vec2 vZoomStep;
#endif
#ifdef RGB_SHIFT
varying vec2 vShift;
#endif

varying vec2 vUV;

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vUV = UV0.xy;
#if defined(ENABLED) && !defined(UNGRADED)
    vScreenColor = mix(UserVSHParams[1], UserVSHParams[0], UV0.y);
#endif
#ifdef ZOOM_BLUR
    vZoomStep = (UV0.xy - vec2(0.5)) * UserVSHParams[2].x;
#endif
#ifdef RGB_SHIFT
    vShift = UserVSHParams[3].xy;
#endif
}
