// MeshSolid: the meshes' own material family. Positions may be packed (the
// decoding box maps them back), skinned meshes blend up to four of 32 bones,
// and the lighting is the scene's sun evaluated per vertex:
//   SunParams[0] direction towards the light, [2] light colour, [3] side
//   colour, [4] secondary colour (w: wrap-around factor).
// SUN_REDUCED (devices of a class other than 0) reads the reduced form:
//   SunParams[0] light - side colour, [1] side colour, [2] secondary - side
//   colour (w: wrap-around factor), and SunDirection, the direction the
//   sunlight travels in the object's own space.
// FAKE_SHADOW_RECEIVER (the ground) passes its clip position on, so that the
// pixel stage reads the frame's fake-shadow texture where it lies on screen.
// Fog grows with the height below the eye: FogParams dotted with the object
// space position (FogColor: its colour, alpha the amount already applied).
// DYNAMIC_LIGHTS adds up to four point or spot lights of the frame, per
// vertex, on top of the sun (3 rows per light; an unused light is all zero):
//   [0] world position, k1   [1] colour, k2   [2] spot axis x k3, k4
//   light = colour x clamp(d2 k1 + k2, 0, 1) x clamp(dot(L, axis k3) + k4, 0, 1)
//           x max(dot(normal, -L), 0)
// with d2 the squared distance and L the unit direction from the light.
// PURE_DIFFUSE_COLOR lights the part's own colour (PureDiffuseColor); the
// instance's colour (ConstantColor) then only fades it by its alpha.
// INSTANCING, DEFERRED and the detail options select the same code here.

attribute vec4 Position;
attribute vec4 Normal;
#ifdef DIFFUSE_TEXTURE
attribute vec4 UV0;
#endif
#ifdef VERTEX_COLOR
attribute vec4 Color;
#endif
#ifdef SKINNING
attribute vec4 BlendWeight;
attribute vec4 BlendIndices;
uniform vec4 BoneMatrices[96];
#endif

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 ModelMatrix[4];
// Row 0: offset, row 1: scale of packed positions (identity for floats).
uniform vec4 VertexDenormalizationBox[2];
#ifdef SUN_REDUCED
uniform vec4 SunParams[3];
uniform vec4 SunDirection;
#else
uniform vec4 SunParams[7];
#endif
uniform vec4 ConstantColor;
#ifdef PURE_DIFFUSE_COLOR
uniform vec4 PureDiffuseColor;
#endif
uniform vec4 FogParams;
#ifdef DYNAMIC_LIGHTS
uniform vec4 DynamicLights[12];
#endif
#ifdef DIFFUSE_TEXTURE
// xy: scale, zw: offset of the texture coordinates.
uniform vec4 MappingTransform;
varying vec2 vUV;
#endif
varying vec4 vColor;
varying float vFog;
#ifdef FAKE_SHADOW_RECEIVER
varying vec3 vShadowClip;
#endif

#ifdef SKINNING
vec3 SkinRows(vec4 p, int bone)
{
    return vec3(dot(BoneMatrices[bone], p), dot(BoneMatrices[bone + 1], p), dot(BoneMatrices[bone + 2], p));
}
#endif

#ifdef SUN_REDUCED
// normal: in object space, like SunDirection.
vec3 Lighting(vec3 normal)
{
    float facing = -dot(normal, SunDirection.xyz);
    float wrap = SunParams[2].w;
    vec3 light = SunParams[1].rgb + SunParams[0].rgb * max((facing + wrap) / (1.0 + wrap), 0.0) +
                 SunParams[2].rgb * max(-facing, 0.0);
    // A floor keeps faces turned away from the sun readable.
    return max(light, vec3(0.25));
}
#else
// normal: in world space.
vec3 Lighting(vec3 normal)
{
    float facing = dot(normal, SunParams[0].xyz);
    float wrap = SunParams[4].w;
    vec3 light = SunParams[3].rgb + SunParams[2].rgb * max((facing + wrap) / (1.0 + wrap), 0.0) +
                 SunParams[4].rgb * max(-facing, 0.0);
    // A floor keeps faces turned away from the sun readable.
    return max(light, vec3(0.25));
}
#endif

#ifdef DYNAMIC_LIGHTS
vec3 DynamicLighting(vec3 position, vec3 normal)
{
    vec3 light = vec3(0.0);
    for (int i = 0; i < 12; i += 3) {
        vec3 fromLight = position - DynamicLights[i].xyz;
        float d2 = dot(fromLight, fromLight);
        vec3 direction = d2 > 0.0 ? fromLight * inversesqrt(d2) : vec3(0.0);
        float distanceFactor = clamp(d2 * DynamicLights[i].w + DynamicLights[i + 1].w, 0.0, 1.0);
        float coneFactor = clamp(dot(direction, DynamicLights[i + 2].xyz) + DynamicLights[i + 2].w, 0.0, 1.0);
        light += DynamicLights[i + 1].rgb * (distanceFactor * coneFactor * max(dot(normal, -direction), 0.0));
    }
    return light;
}
#endif

void main()
{
    vec4 p = vec4(VertexDenormalizationBox[0].xyz + Position.xyz * VertexDenormalizationBox[1].xyz, 1.0);
    vec4 n = vec4(Normal.xyz, 0.0);
#ifdef SKINNING
    vec3 skinnedPosition = vec3(0.0);
    vec3 skinnedNormal = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        float weight = BlendWeight[k];
        int bone = int(BlendIndices[k]) * 3;
        skinnedPosition += SkinRows(p, bone) * weight;
        skinnedNormal += SkinRows(n, bone) * weight;
    }
    p = vec4(skinnedPosition, 1.0);
    n = vec4(skinnedNormal, 0.0);
#endif
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vec3 worldNormal = n.x * ModelMatrix[0].xyz + n.y * ModelMatrix[1].xyz + n.z * ModelMatrix[2].xyz;
    float length2 = dot(worldNormal, worldNormal);
    worldNormal = length2 > 0.0 ? worldNormal * inversesqrt(length2) : vec3(0.0, 1.0, 0.0);
#ifdef SUN_REDUCED
    float objectLength2 = dot(n.xyz, n.xyz);
    vec3 lighting = Lighting(objectLength2 > 0.0 ? n.xyz * inversesqrt(objectLength2) : vec3(0.0, 1.0, 0.0));
#else
    vec3 lighting = Lighting(worldNormal);
#endif
#ifdef DYNAMIC_LIGHTS
    vec3 worldPosition = (p.x * ModelMatrix[0] + p.y * ModelMatrix[1] + p.z * ModelMatrix[2] + ModelMatrix[3]).xyz;
    lighting += DynamicLighting(worldPosition, worldNormal);
#endif
#ifdef FAKE_SHADOW_RECEIVER
    vShadowClip = gl_Position.xyw;
#endif
#ifdef PURE_DIFFUSE_COLOR
    vColor = vec4(lighting * PureDiffuseColor.rgb, PureDiffuseColor.a * ConstantColor.a);
#else
    vColor = vec4(lighting, 1.0) * ConstantColor;
#endif
    vFog = clamp(dot(FogParams, p), 0.0, 1.0);
#ifdef VERTEX_COLOR
    vColor *= Color;
#endif
#ifdef DIFFUSE_TEXTURE
    vUV = UV0.xy * MappingTransform.xy + MappingTransform.zw;
#endif
}
