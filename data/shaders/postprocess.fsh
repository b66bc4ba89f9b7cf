// Postprocess: see postprocess.vsh. With ENABLED:
// UserPSHParams[0]: brightness; [1]: glow colour (times brightness);
// [2].x: saturation; [3].xyz: square contrast factor; [4].xy: the zoom
// blur's blurred and source ratios. With UNGRADED (a scene whose grading
// changes no colour: saturation 1, no square contrast, screen colours of no
// amount) the grading is left out and [2], [3] are not read.

precision mediump float;

uniform sampler2D Texture0;
varying vec2 vUV;

#ifdef ENABLED
uniform sampler2D Texture1;
uniform vec4 UserPSHParams[5];
#ifndef UNGRADED
varying vec4 vScreenColor;
#endif
#ifdef ZOOM_BLUR
varying vec2 vZoomStep;
#endif
#ifdef RGB_SHIFT
varying vec2 vShift;
#endif
#else
uniform vec4 ConstantColor;
#endif

void main()
{
#ifdef ENABLED
#ifdef RGB_SHIFT
    vec3 color = vec3(texture2D(Texture0, vUV + vShift).r, texture2D(Texture0, vUV).g,
                      texture2D(Texture0, vUV - vShift).b);
#else
    vec3 color = texture2D(Texture0, vUV).rgb;
#endif
#ifdef ZOOM_BLUR
    // Sixteen taps spread evenly over the line from one to six steps
    // towards the middle, shifted per pixel by a fraction of a tap: the
    // trail of a bright edge is a smooth streak, not copies a step apart.
    vec3 blurred = vec3(0.0);
    float jitter = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    for (int i = 0; i < 16; ++i)
        blurred += texture2D(Texture0, vUV + vZoomStep * (1.0 + 5.0 * (float(i) + jitter) / 16.0)).rgb;
    color = color * UserPSHParams[4].y + blurred * (UserPSHParams[4].x / 16.0);
#endif
    color = color * UserPSHParams[0].rgb + texture2D(Texture1, vUV).rgb * UserPSHParams[1].rgb;
#ifndef UNGRADED
    float luminance = dot(color, vec3(0.299, 0.587, 0.114));
    color = mix(vec3(luminance), color, UserPSHParams[2].x);
    color = mix(color, color * color, UserPSHParams[3].xyz);
    color = mix(color, color * vScreenColor.rgb, vScreenColor.a);
#endif
    gl_FragColor = vec4(color, 1.0);
#else
    gl_FragColor = texture2D(Texture0, vUV) * ConstantColor;
#endif
}
