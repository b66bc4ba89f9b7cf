// iPhoneUI: the quad's colour, times its picture unless NO_TEXTURE.

precision mediump float;

varying vec4 vColor;
#ifndef NO_TEXTURE
varying vec2 vUV;
uniform sampler2D Texture0;
#endif

void main()
{
#ifdef NO_TEXTURE
    gl_FragColor = vColor;
#else
    gl_FragColor = vColor * texture2D(Texture0, vUV);
#endif
}
