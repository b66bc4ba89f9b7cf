// FixedPipelineReplacement: the vertex colour, times the texture when
// textured; ALPHA_ONLY_TEXTURE takes only the texture's alpha (fonts, masks).
// ALPHA_TEST drops pixels by their alpha: UserPSHParams.x > 0 keeps alpha
// above it, < 0 keeps alpha below its negation.

precision mediump float;

varying vec4 vColor;
#ifdef TEXTURE
varying vec2 vUV;
uniform sampler2D Texture0;
#endif
#ifdef ALPHA_TEST
uniform vec4 UserPSHParams;
#endif
#ifdef TEXTURE_ANIMATION
// Two frames of an atlas, blended (effects' animated quads).
varying vec2 vUVNext;
varying float vFrameBlend;
#endif

void main()
{
#ifdef TEXTURE
    vec4 texel = texture2D(Texture0, vUV);
#ifdef TEXTURE_ANIMATION
    texel = mix(texel, texture2D(Texture0, vUVNext), vFrameBlend);
#endif
#ifdef ALPHA_ONLY_TEXTURE
    gl_FragColor = vec4(vColor.rgb, vColor.a * texel.a);
#else
    gl_FragColor = vColor * texel;
#endif
#else
    gl_FragColor = vColor;
#endif
#ifdef ALPHA_TEST
    float test = UserPSHParams.x;
    if ((test > 0.0 && gl_FragColor.a <= test) || (test < 0.0 && gl_FragColor.a >= -test))
        discard;
#endif
}
