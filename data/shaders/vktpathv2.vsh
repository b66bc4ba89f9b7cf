// VKTPathV2: the squad's route as a ribbon on the road, and (ARROW) the
// arrows over the junctions the player can switch. Vertices carry the
// world position and (u, v): the route length at the vertex and the side
// (0 left, 1 right); an arrow's corners carry their texture corner.
//   MappingScale   x: texture repeats per unit of route, y: across
//   UserVSHParams  x: the scroll offset (route length of the moving front)
// The pattern flows along the route with the scroll, and a bright band
// runs ahead of it.
// QUANTISED: a route ribbon entity's quads. Each vertex carries both ends
// of its segment quantised to the route's box (Position: A, Normal: B; w the
// route distance x 2.5 / 32767 as a 16-bit value), its corner (BlendWeight:
// x along, y across), the ends' side directions (Color: A's x, z and B's)
// and mark distances (Tangent: A's and B's, 1 for 40 units or more).
//   VertexDenormalizationBox  [0] the box's minimum, [1] its size
//   UserVSHParams  [0] x width, y mapping scale, z shown distance,
//                      w signal position; [1] x height above the road
// The ribbon shows from the shown distance on; the signal brightens the
// stretch around its position.

#ifdef QUANTISED
attribute vec4 Position;
attribute vec4 Normal;
attribute vec4 BlendWeight;
attribute vec4 Color;
attribute vec4 Tangent;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 VertexDenormalizationBox[2];
uniform vec4 UserVSHParams[2];

varying vec2 vUV;
// Route distance beyond the shown distance, and from the signal (both in
// the distance units above).
varying float vBeyondShown;
varying float vFromSignal;
varying float vMark;

void main()
{
    float along = BlendWeight.x;
    float across = BlendWeight.y;
    vec3 a = VertexDenormalizationBox[0].xyz + Position.xyz * VertexDenormalizationBox[1].xyz;
    vec3 b = VertexDenormalizationBox[0].xyz + Normal.xyz * VertexDenormalizationBox[1].xyz;
    vec2 side = mix(Color.xy, Color.zw, along) * 2.0 - 1.0;
    float sideLength = length(side);
    side = sideLength > 0.0001 ? side / sideLength : vec2(0.0, 0.0);
    vec3 p = mix(a, b, along);
    p.xz += side * (across - 0.5) * UserVSHParams[0].x;
    p.y += UserVSHParams[1].x;
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
    // The 16-bit distances come normalised by 65535.
    float distance = mix(Position.w, Normal.w, along) * (65535.0 / 32767.0);
    vUV = vec2(distance * UserVSHParams[0].y, across);
    vBeyondShown = distance - UserVSHParams[0].z;
    vFromSignal = distance - UserVSHParams[0].w;
    vMark = mix(Tangent.x, Tangent.y, along);
}
#else

attribute vec4 Position;
attribute vec4 UV0;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 MappingScale;
#ifndef ARROW
uniform vec4 UserVSHParams;
#endif

varying vec2 vUV;
#ifndef ARROW
// Route length behind the scroll front (negative ahead of it).
varying float vBehindFront;
#endif

void main()
{
    vec4 p = vec4(Position.xyz, 1.0);
    gl_Position = p.x * ModelViewProjMatrix[0] + p.y * ModelViewProjMatrix[1] + p.z * ModelViewProjMatrix[2] +
                  ModelViewProjMatrix[3];
#ifdef ARROW
    vUV = UV0.xy * MappingScale.xy;
#else
    vUV = vec2((UV0.x - UserVSHParams.x) * MappingScale.x, UV0.y * MappingScale.y);
    vBehindFront = UserVSHParams.x - UV0.x;
#endif
}
#endif
