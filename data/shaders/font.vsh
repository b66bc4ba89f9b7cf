// Font: text quads. Positions are pixels relative to the start of the text,
// texture coordinates are texel indices scaled by MappingScale, colours are
// signed normalised 16-bit values.

attribute vec4 Position;
attribute vec4 UV0;
attribute vec4 Color;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 MappingScale;
uniform vec4 MappingOffset;

varying vec2 vUV;
varying vec4 vColor;

void main()
{
    vec4 p = vec4(Position.xy, 0.0, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + ModelViewProjMatrix[3];
    vUV = UV0.xy * MappingScale.xy + MappingOffset.xy;
    vColor = Color;
}
