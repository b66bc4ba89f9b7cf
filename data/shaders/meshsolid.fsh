// MeshSolid: the lit vertex colour, times the diffuse texture when textured,
// darkened by the frame's fake shadows where the mesh receives them (red
// channel of Texture6, laid over the screen), faded towards the fog colour by
// the vertex's fog amount.

precision mediump float;

varying vec4 vColor;
varying float vFog;
uniform vec4 FogColor;
#ifdef FAKE_SHADOW_RECEIVER
varying vec3 vShadowClip;
uniform sampler2D Texture6;
#endif
#ifdef DIFFUSE_TEXTURE
varying vec2 vUV;
uniform sampler2D Texture0;
#endif

void main()
{
#ifdef DIFFUSE_TEXTURE
    vec4 color = vColor * texture2D(Texture0, vUV);
#else
    vec4 color = vColor;
#endif
#ifdef FAKE_SHADOW_RECEIVER
    color.rgb *= texture2D(Texture6, vShadowClip.xy / vShadowClip.z * 0.5 + 0.5).r;
#endif
    gl_FragColor = vec4(mix(color.rgb, FogColor.rgb, vFog), color.a);
}
