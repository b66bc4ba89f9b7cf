// GlowSource: the average of the four taps above the threshold in
// UserPSHParams.rgb (0: the plain quarter-size picture).

precision mediump float;

uniform sampler2D Texture0;
uniform vec4 UserPSHParams;

varying vec2 vTap0;
varying vec2 vTap1;
varying vec2 vTap2;
varying vec2 vTap3;

void main()
{
    vec3 average = 0.25 * (texture2D(Texture0, vTap0).rgb + texture2D(Texture0, vTap1).rgb +
                           texture2D(Texture0, vTap2).rgb + texture2D(Texture0, vTap3).rgb);
    gl_FragColor = vec4(max(average - UserPSHParams.rgb, vec3(0.0)), 1.0);
}
