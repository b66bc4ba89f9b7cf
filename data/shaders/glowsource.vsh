// GlowSource: a quarter-size texel from a 4 x 4 block of the source, read
// with four bilinear taps at the offsets of UserVSHParams (two per vec4).

attribute vec4 Position;
attribute vec4 UV0;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 UserVSHParams[2];

varying vec2 vTap0;
varying vec2 vTap1;
varying vec2 vTap2;
varying vec2 vTap3;

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    // UV0 is the block's centre; the offsets count from half a texel inside
    // its corner, so each tap falls between four texels.
    vec2 corner = UV0.xy - 3.0 * UserVSHParams[0].xy;
    vTap0 = corner + UserVSHParams[0].xy;
    vTap1 = corner + UserVSHParams[0].zw;
    vTap2 = corner + UserVSHParams[1].xy;
    vTap3 = corner + UserVSHParams[1].zw;
}
