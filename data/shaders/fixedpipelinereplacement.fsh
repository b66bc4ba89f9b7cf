// FixedPipelineReplacement: the vertex colour, times the texture when
// textured; ALPHA_ONLY_TEXTURE takes only the texture's alpha (fonts, masks).

precision mediump float;

varying vec4 vColor;
#ifdef TEXTURE
varying vec2 vUV;
uniform sampler2D Texture0;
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
}
