// VKTPathV2: the ribbon is its texture tinted by UserPSHParams[0] plus the
// view's colour UserPSHParams[1] where the texture is opaque, brightened
// just behind the scroll front; an arrow is its texture in ConstantColor.

// QUANTISED: the route ribbon entity's texture in UserPSHParams[0], hidden
// behind the shown distance, plus the signal colour UserPSHParams[1] around
// the signal, fading out near marked points.

precision mediump float;

uniform sampler2D Texture0;

#ifdef QUANTISED
uniform vec4 UserPSHParams[2];
varying vec2 vUV;
varying float vBeyondShown;
varying float vFromSignal;
varying float vMark;

void main()
{
    if (vBeyondShown < 0.0)
        discard;
    vec4 texel = texture2D(Texture0, vUV);
    // About 15 units either side of the signal (distances x 2.5 / 32767).
    float glow = clamp(1.0 - abs(vFromSignal) * 873.0, 0.0, 1.0);
    vec4 color = texel * UserPSHParams[0] + UserPSHParams[1] * (glow * texel.a);
    gl_FragColor = vec4(color.rgb, color.a * clamp(vMark * 2.0, 0.25, 1.0));
}
#else

#ifdef ARROW
uniform vec4 ConstantColor;
#else
uniform vec4 UserPSHParams[2];
varying float vBehindFront;
#endif

varying vec2 vUV;

void main()
{
    vec4 texel = texture2D(Texture0, vUV);
#ifdef ARROW
    gl_FragColor = texel * ConstantColor;
#else
    vec4 tint = UserPSHParams[0];
    vec4 color = UserPSHParams[1];
    float front = clamp(1.0 - abs(vBehindFront) / 40.0, 0.0, 1.0);
    vec3 rgb = texel.rgb * tint.rgb + color.rgb * texel.a;
    gl_FragColor = vec4(rgb * (1.0 + 0.6 * front), texel.a * tint.a * color.a);
#endif
}
#endif
