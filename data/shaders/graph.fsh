// Graph: the band's colour, times its texture when it has one; without a
// texture the band's edges are drawn darker so the road reads as a road.

precision mediump float;

varying vec4 vColor;
#ifdef TEXTURE
varying vec2 vUV;
uniform sampler2D Texture0;
#endif
varying float vAcross;

void main()
{
#ifdef TEXTURE
    gl_FragColor = vColor * texture2D(Texture0, vUV);
#else
    float edge = smoothstep(0.8, 0.95, abs(vAcross));
    gl_FragColor = vec4(vColor.rgb * (1.0 - 0.45 * edge), vColor.a);
#endif
}
