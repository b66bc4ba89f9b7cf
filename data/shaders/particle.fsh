// Particle: the node colour times the texture (two frames blended with
// TEXTURE_FRAME_INTERPOLATION, desaturated with TEXTURE_DESATURATION).
// "UserPSHParams": 0 the kept share of each channel, 1 the luma weights of
// the desaturation and in w the alpha test (> 0: alpha must be above it,
// < 0: below its magnitude, 0: no test).

#ifdef HIGH_PRECISION
precision highp float;
#else
precision mediump float;
#endif

uniform sampler2D Texture0;
uniform vec4 UserPSHParams[2];

varying vec4 vColor;
varying vec2 vUV;
#ifdef TEXTURE_FRAME_INTERPOLATION
varying vec2 vUV2;
varying float vBlend;
#endif

void main()
{
    vec4 texel = texture2D(Texture0, vUV);
#ifdef TEXTURE_FRAME_INTERPOLATION
    texel = mix(texel, texture2D(Texture0, vUV2), vBlend);
#endif
#ifdef TEXTURE_DESATURATION
    texel.rgb = texel.rgb * UserPSHParams[0].rgb + vec3(dot(texel.rgb, UserPSHParams[1].rgb));
#endif
    vec4 color = vColor * texel;
#ifdef BLEND_ALPHA
    color.rgb = min(color.rgb, vec3(1.0));
#endif
    float test = UserPSHParams[1].w;
    if ((test > 0.0 && color.a <= test) || (test < 0.0 && color.a >= -test))
        discard;
    gl_FragColor = color;
}
