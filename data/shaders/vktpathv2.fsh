// VKTPathV2: the ribbon is its texture tinted by UserPSHParams[0] plus the
// view's colour UserPSHParams[1] where the texture is opaque, brightened
// just behind the scroll front; an arrow is its texture in ConstantColor.

precision mediump float;

uniform sampler2D Texture0;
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
