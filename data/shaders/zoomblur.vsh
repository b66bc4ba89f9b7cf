// ZoomBlur: a radial blur towards the screen's centre on its own;
// UserVSHParams[0].x is the step (a fraction of the distance to the centre).

attribute vec4 Position;
attribute vec4 UV0;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 UserVSHParams[1];

varying vec2 vUV;
varying vec2 vStep;

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vUV = UV0.xy;
    vStep = (UV0.xy - vec2(0.5)) * UserVSHParams[0].x;
}
