// MeshSolid: the lit vertex colour, times the diffuse texture when textured,
// darkened by the frame's fake shadows where the mesh receives them (red
// channel of Texture6, laid over the screen), faded towards the fog colour by
// the vertex's fog amount. DESATURATION moves the colour towards its
// luminance by the group's amount s: MiscMeshParams[0] = (1 - s, 1 - s,
// 1 - s, s), [1] = the Rec. 709 weights times s.

precision mediump float;

varying vec4 vColor;
varying float vFog;
uniform vec4 FogColor;
#ifdef DESATURATION
uniform vec4 MiscMeshParams[2];
#endif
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
#ifdef DESATURATION
    color.rgb = color.rgb * MiscMeshParams[0].rgb + vec3(dot(color.rgb, MiscMeshParams[1].rgb));
#endif
    gl_FragColor = vec4(mix(color.rgb, FogColor.rgb, vFog), color.a);
}
