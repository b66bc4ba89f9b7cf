// OutlineComposition: the outline texture holds per channel how much of the
// hostile (r), friendly (g) and neutral (b) silhouettes covers a texel;
// where a covered texel has uncovered neighbours, the silhouette's inner edge
// glows in that colour. The edge lies inside the silhouette, so inside the
// screen cells its bounding box marked.

precision mediump float;

uniform sampler2D Texture3;
uniform vec4 UserPSHParams[3];

varying vec2 vTap0;
varying vec2 vTap1;
varying vec2 vTap2;
varying vec2 vTap3;

void main()
{
    vec4 blurred = 0.25 * (texture2D(Texture3, vTap0) + texture2D(Texture3, vTap1) + texture2D(Texture3, vTap2) +
                           texture2D(Texture3, vTap3));
    vec4 centre = texture2D(Texture3, 0.5 * (vTap0 + vTap1));
    vec3 edge = clamp(centre.rgb - blurred.rgb, 0.0, 1.0) * 4.0;
    gl_FragColor = edge.r * UserPSHParams[0] + edge.g * UserPSHParams[1] + edge.b * UserPSHParams[2];
}
