// iPhoneUI: the quad's colour, times its picture unless NO_TEXTURE, its
// alpha fading to 0 within the band at a fading ancestor's top and bottom.

precision mediump float;

varying vec4 vColor;
varying vec3 vFade;
#ifndef NO_TEXTURE
varying vec2 vUV;
uniform sampler2D Texture0;
#endif

void main()
{
    vec4 color = vColor;
#ifndef NO_TEXTURE
    color *= texture2D(Texture0, vUV);
#endif
    color.a *= 1.0 - clamp((abs(vFade.x) - vFade.z) * vFade.y, 0.0, 1.0);
    gl_FragColor = color;
}
