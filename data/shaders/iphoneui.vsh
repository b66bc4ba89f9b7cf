// iPhoneUI: screen quads of the UI (the quad batch's vertices: colour,
// position, the fade of a fading ancestor on UV1, texture coordinates on UV0).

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
#ifndef NO_TEXTURE
varying vec2 vUV;
#endif

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vColor = Color * ConstantColor;
    vFade = UV1.xyz;
#ifndef NO_TEXTURE
    vUV = UV0.xy;
#endif
}
