// GaussBlur: one direction of the separable Gaussian. UserVSHParams holds
// the six tap offsets (-o3, -o2, -o1, +o1, +o2, +o3) along the direction,
// two per vec4.

attribute vec4 Position;
attribute vec4 UV0;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 UserVSHParams[3];

varying vec2 vCentre;
varying vec4 vTaps0;
varying vec4 vTaps1;
varying vec4 vTaps2;

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vCentre = UV0.xy;
    vTaps0 = UV0.xyxy + UserVSHParams[0];
    vTaps1 = UV0.xyxy + UserVSHParams[1];
    vTaps2 = UV0.xyxy + UserVSHParams[2];
}
