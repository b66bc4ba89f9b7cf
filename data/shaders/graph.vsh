// Graph: the road band of a road graph, drawn instanced from shared buffers.
// Each vertex is (parameter along the piece 0..1, side -0.5 or 0.5, instance
// index); the pieces themselves arrive as vec4 records in "ControlPoints":
//   straight pieces: start, end (xyz, road distance in w), 2 vectors each
//   CATMULL_ROM:     P0 P1 P2 P3 (the piece runs from P1 to P2), 4 vectors;
//                    the w values are the Bernstein weights of the road
//                    distance, so it runs from P0.w at P1 to P3.w at P2
//   ARROW:           position, unit direction, 2 vectors; the vertex (1, 0)
//                    is the arrow's tip
// "GraphParams": x band width, y 1 / road distance of one texture repeat.
// The band lies flat: its sides are offset across the direction in the
// ground plane of the graph.

attribute vec4 Position;

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 ConstantColor;
uniform vec4 GraphParams;
#ifdef CATMULL_ROM
uniform vec4 ControlPoints[32];
#else
uniform vec4 ControlPoints[64];
#endif

varying vec4 vColor;
#ifdef TEXTURE
varying vec2 vUV;
#endif
// -1 on one edge of the band, 0 on its middle line, 1 on the other edge.
varying float vAcross;

vec3 Across(vec3 direction)
{
    vec2 sideways = vec2(direction.z, -direction.x);
    float length2 = dot(sideways, sideways);
    return length2 > 0.0 ? vec3(sideways.x, 0.0, sideways.y) * inversesqrt(length2) : vec3(1.0, 0.0, 0.0);
}

void main()
{
    float t = Position.x;
    float side = Position.y;
    int instance = int(Position.z + 0.5);
    float width = GraphParams.x;
    vec3 point;
    vec3 direction;
    float distance;
#if defined(ARROW)
    vec4 base = ControlPoints[instance * 2];
    vec3 forward = ControlPoints[instance * 2 + 1].xyz;
    point = base.xyz + forward * (t * width * 0.5);
    direction = forward;
    distance = 0.0;
    side *= 1.0 - t;
#elif defined(CATMULL_ROM)
    vec4 p0 = ControlPoints[instance * 4];
    vec4 p1 = ControlPoints[instance * 4 + 1];
    vec4 p2 = ControlPoints[instance * 4 + 2];
    vec4 p3 = ControlPoints[instance * 4 + 3];
    float t2 = t * t;
    float t3 = t2 * t;
    point = 0.5 * (2.0 * p1.xyz + (p2.xyz - p0.xyz) * t + (2.0 * p0.xyz - 5.0 * p1.xyz + 4.0 * p2.xyz - p3.xyz) * t2 +
                   (3.0 * p1.xyz - p0.xyz - 3.0 * p2.xyz + p3.xyz) * t3);
    direction = 0.5 * ((p2.xyz - p0.xyz) + (2.0 * p0.xyz - 5.0 * p1.xyz + 4.0 * p2.xyz - p3.xyz) * (2.0 * t) +
                       (3.0 * p1.xyz - p0.xyz - 3.0 * p2.xyz + p3.xyz) * (3.0 * t2));
    float s = 1.0 - t;
    distance = s * s * s * p0.w + 3.0 * s * s * t * p1.w + 3.0 * s * t2 * p2.w + t3 * p3.w;
#else
    vec4 start = ControlPoints[instance * 2];
    vec4 end = ControlPoints[instance * 2 + 1];
    point = mix(start.xyz, end.xyz, t);
    direction = end.xyz - start.xyz;
    distance = mix(start.w, end.w, t);
#endif
    point += Across(direction) * (side * width);
    gl_Position = point.x * ModelViewProjMatrix[0] + point.y * ModelViewProjMatrix[1] +
                  point.z * ModelViewProjMatrix[2] + ModelViewProjMatrix[3];
    vColor = ConstantColor;
    vAcross = side * 2.0;
#ifdef TEXTURE
    vUV = vec2(side + 0.5, distance * GraphParams.y);
#endif
}
