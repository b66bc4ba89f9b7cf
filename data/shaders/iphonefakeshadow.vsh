// iPhoneFakeShadow: the blob shadows under entities, as quads on the ground.

attribute vec4 Position;
attribute vec4 UV0;

uniform vec4 ModelViewProjMatrix[4];

varying vec2 vUV;

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vUV = UV0.xy;
}
