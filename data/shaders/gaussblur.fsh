// GaussBlur: seven bilinear taps weighted (W3, W2, W1, W0) by UserPSHParams,
// symmetric about the centre.

precision mediump float;

uniform sampler2D Texture0;
uniform vec4 UserPSHParams;

varying vec2 vCentre;
varying vec4 vTaps0;
varying vec4 vTaps1;
varying vec4 vTaps2;

void main()
{
    vec4 sum = texture2D(Texture0, vCentre) * UserPSHParams.w;
    sum += (texture2D(Texture0, vTaps1.xy) + texture2D(Texture0, vTaps1.zw)) * UserPSHParams.z;
    sum += (texture2D(Texture0, vTaps0.zw) + texture2D(Texture0, vTaps2.xy)) * UserPSHParams.y;
    sum += (texture2D(Texture0, vTaps0.xy) + texture2D(Texture0, vTaps2.zw)) * UserPSHParams.x;
    gl_FragColor = sum;
}
