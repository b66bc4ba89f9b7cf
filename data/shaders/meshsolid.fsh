// MeshSolid: the lit vertex colour, times the diffuse texture when textured.

precision mediump float;

varying vec4 vColor;
#ifdef DIFFUSE_TEXTURE
varying vec2 vUV;
uniform sampler2D Texture0;
#endif

void main()
{
#ifdef DIFFUSE_TEXTURE
    gl_FragColor = vColor * texture2D(Texture0, vUV);
#else
    gl_FragColor = vColor;
#endif
}
