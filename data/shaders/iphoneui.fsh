// iPhoneUI: the quad's colour, times its picture unless NO_TEXTURE, its
// alpha fading to 0 within the band at a fading ancestor's top and bottom.
// ALPHA_ONLY_TEXTURE takes only the picture's alpha. HEALTHBAR_MODE fills
// the bar up to the parameter's x along the texture's u (the rest dark);
// PROGRESS_MODE darkens the icon by the parameter's x (0.5: fully).

precision mediump float;

varying vec4 vColor;
varying vec3 vFade;
#if defined(HEALTHBAR_MODE) || defined(PROGRESS_MODE)
varying vec4 vParam;
#endif
#ifndef NO_TEXTURE
varying vec2 vUV;
uniform sampler2D Texture0;
#endif

void main()
{
    vec4 color = vColor;
#ifndef NO_TEXTURE
#ifdef ALPHA_ONLY_TEXTURE
    color.a *= texture2D(Texture0, vUV).a;
#else
    color *= texture2D(Texture0, vUV);
#endif
#endif
#ifdef HEALTHBAR_MODE
    if (vUV.x > vParam.x)
        color.rgb *= 0.2;
#endif
#ifdef PROGRESS_MODE
    color.rgb *= 1.0 - clamp(vParam.x * 1.6, 0.0, 0.8);
#endif
    color.a *= 1.0 - clamp((abs(vFade.x) - vFade.z) * vFade.y, 0.0, 1.0);
    gl_FragColor = color;
}
