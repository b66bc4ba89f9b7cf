// iPhoneLightmapComposition: one tile of the cloud map laid on the ground.
// MappingTransform: (scale x, scale y, tile x, tile y) of the tile's texture
// coordinates; CloudProjection: two rows mapping them into the scene's
// cloud texture.

attribute vec4 Position;
attribute vec4 UV0;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 MappingTransform;
uniform vec4 CloudProjection[2];

varying vec2 vUV;
varying vec2 vCloudUV;

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    vUV = UV0.xy;
    vec4 tile = vec4(UV0.xy * MappingTransform.xy + MappingTransform.zw, 0.0, 1.0);
    vCloudUV = vec2(dot(CloudProjection[0], tile), dot(CloudProjection[1], tile));
}
