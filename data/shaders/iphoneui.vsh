// iPhoneUI: screen quads of the UI (the quad batch's vertices: colour,
// position, UV1, texture coordinates on UV0). UV1 is the fade of a fading
// ancestor, or the picture's shader parameter in the HEALTHBAR_MODE and
// PROGRESS_MODE variants (which do not fade).

attribute vec4 Position;
attribute vec4 Color;
attribute vec4 UV0;
attribute vec4 UV1;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 ConstantColor;

varying vec4 vColor;
// (distance from the fading element's middle line, 1 / band, half its
// height minus the band, 0); all zero fades nothing.
varying vec3 vFade;
#if defined(HEALTHBAR_MODE) || defined(PROGRESS_MODE)
// The picture's shader parameter.
varying vec4 vParam;
#endif
#ifndef NO_TEXTURE
varying vec2 vUV;
#endif

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vColor = Color * ConstantColor;
#if defined(HEALTHBAR_MODE) || defined(PROGRESS_MODE)
    vParam = UV1;
    vFade = vec3(0.0);
#else
    vFade = UV1.xyz;
#endif
#ifndef NO_TEXTURE
    vUV = UV0.xy;
#endif
}
