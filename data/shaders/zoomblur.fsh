// ZoomBlur: the average of seven taps along the line to the centre.

precision mediump float;

uniform sampler2D Texture0;

varying vec2 vUV;
varying vec2 vStep;

void main()
{
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 7; ++i)
        sum += texture2D(Texture0, vUV + vStep * float(i));
    gl_FragColor = sum / 7.0;
}
