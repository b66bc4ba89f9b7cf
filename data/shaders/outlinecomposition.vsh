// OutlineComposition: the marked cells of the outline grid, in clip space.
// UserVSHParams[0]: scale and offset from clip space to texture space;
// UserVSHParams[1]: half-texel offsets of the four taps.

attribute vec4 Position;

uniform vec4 UserVSHParams[2];

varying vec2 vTap0;
varying vec2 vTap1;
varying vec2 vTap2;
varying vec2 vTap3;

void main()
{
    gl_Position = vec4(Position.xy, 0.0, 1.0);
    vec2 uv = Position.xy * UserVSHParams[0].xy + UserVSHParams[0].zw;
    vTap0 = uv + UserVSHParams[1].xy;
    vTap1 = uv + UserVSHParams[1].zw;
    vTap2 = uv + vec2(UserVSHParams[1].x, UserVSHParams[1].w);
    vTap3 = uv + vec2(UserVSHParams[1].z, UserVSHParams[1].y);
}
