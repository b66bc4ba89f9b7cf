// Font: the glyph's coverage in alpha; with OUTLINES the page holds the
// glyph in luminance and its outline in alpha, and the outline takes the
// colour in UserPSHParams.

precision mediump float;

uniform sampler2D Texture0;
#ifdef OUTLINES
uniform vec4 UserPSHParams;
#endif

varying vec2 vUV;
varying vec4 vColor;

void main()
{
    vec4 texel = texture2D(Texture0, vUV);
#ifdef OUTLINES
    float glyph = texel.r;
    float outline = max(texel.a, glyph);
    vec3 color = mix(UserPSHParams.rgb, vColor.rgb, glyph / max(outline, 0.001));
    float alpha = vColor.a * max(glyph, outline * UserPSHParams.a);
    gl_FragColor = vec4(color, alpha);
#else
    gl_FragColor = vec4(vColor.rgb, vColor.a * texel.a);
#endif
}
