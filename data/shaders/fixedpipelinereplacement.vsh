// FixedPipelineReplacement: coloured, textured and mesh drawing without a
// material program (built-in slots 0, 1, 3, 4 and 5), SFX quads.
// Matrices are four vec4 rows for row vectors; bones are three rows each.

attribute vec4 Position;
attribute vec4 Color;
attribute vec4 UV0;
#ifdef SKINNING
attribute vec4 BlendWeight;
attribute vec4 BlendIndices;
#endif

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 ConstantColor;
#ifdef DENORMALIZATION
// Row 0: the box minimum, row 1: its size; positions arrive in 0..1.
uniform vec4 VertexDenormalizationBox[2];
#endif
#ifdef SKINNING
uniform vec4 BoneMatrices[96];
#endif
#ifdef TEXTURE_ANIMATION
// [0].xy: the size of one frame in texture space; [1].xy: the current
// frame's corner, [1].zw: the next frame's; [2].x: the blend towards it.
uniform vec4 AnimatedTextureFrameFactor[3];
#endif

varying vec4 vColor;
#ifdef TEXTURE
varying vec2 vUV;
#endif
#ifdef TEXTURE_ANIMATION
varying vec2 vUVNext;
varying float vFrameBlend;
#endif

#ifdef SKINNING
vec3 SkinPoint(vec4 p, int bone)
{
    return vec3(dot(BoneMatrices[bone], p), dot(BoneMatrices[bone + 1], p), dot(BoneMatrices[bone + 2], p));
}
#endif

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
#ifdef DENORMALIZATION
    p.xyz = VertexDenormalizationBox[0].xyz + p.xyz * VertexDenormalizationBox[1].xyz;
#endif
#ifdef SKINNING
    vec3 skinned = SkinPoint(p, int(BlendIndices.x) * 3) * BlendWeight.x;
    skinned += SkinPoint(p, int(BlendIndices.y) * 3) * BlendWeight.y;
    skinned += SkinPoint(p, int(BlendIndices.z) * 3) * BlendWeight.z;
    skinned += SkinPoint(p, int(BlendIndices.w) * 3) * BlendWeight.w;
    p = vec4(skinned, 1.0);
#endif
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vColor = Color * ConstantColor;
#ifdef TEXTURE
#ifdef TEXTURE_ANIMATION
    vec2 inFrame = UV0.xy * AnimatedTextureFrameFactor[0].xy;
    vUV = AnimatedTextureFrameFactor[1].xy + inFrame;
    vUVNext = AnimatedTextureFrameFactor[1].zw + inFrame;
    vFrameBlend = AnimatedTextureFrameFactor[2].x;
#else
    vUV = UV0.xy;
#endif
#endif
}
