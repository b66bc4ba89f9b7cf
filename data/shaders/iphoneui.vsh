// iPhoneUI: screen quads of the UI (the quad batch's vertices: colour,
// position, extra parameters on UV1, texture coordinates on UV0).

attribute vec4 Position;
attribute vec4 Color;
attribute vec4 UV0;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 ConstantColor;

varying vec4 vColor;
#ifndef NO_TEXTURE
varying vec2 vUV;
#endif

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vColor = Color * ConstantColor;
#ifndef NO_TEXTURE
    vUV = UV0.xy;
#endif
}
