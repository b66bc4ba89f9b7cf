// VKTPathV2: the squad's route as a ribbon on the road, and (ARROW) the
// arrows over the junctions the player can switch. Vertices carry the
// world position and (u, v): the route length at the vertex and the side
// (0 left, 1 right); an arrow's corners carry their texture corner.
//   MappingScale   x: texture repeats per unit of route, y: across
//   UserVSHParams  x: the scroll offset (route length of the moving front)
// The pattern flows along the route with the scroll, and a bright band
// runs ahead of it.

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
