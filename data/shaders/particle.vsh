// Particle: camera- or axis-facing quads of a particle emitter. The four
// vertices of a particle are alike but for the corner (BlendWeight.xy, 0 or
// 1); Position holds the particle's position and its age fraction (0 at
// birth, 1 at death), BlendIndices its random bytes (x: frame, y: start
// angle, z: shape, w: rotation speed). Normal is the velocity with
// VELOCITY_ALIGN and VELOCITY_NORMAL.
//
// "UserVSHParams":
//   0  node times (0, t1, t2, 1)        1-4  node colours
//   5  node sizes                        6    anchor xy, rotation range zw
//                                             (radians over a mean life)
//   7  shape range (min w, min h, max w, max h)
//   8  frames (1 / columns, 1 / rows, count, columns)
//   9  1 / the three segment lengths     10, 11  the facing axes A and B

#ifdef HIGH_PRECISION
precision highp float;
#endif

attribute vec4 Position;
attribute vec4 BlendIndices;
attribute vec4 BlendWeight;
#if defined(VELOCITY_ALIGN) || defined(VELOCITY_NORMAL)
attribute vec3 Normal;
#endif

uniform vec4 ModelViewProjMatrix[4];
uniform vec4 ConstantColor;
uniform vec4 UserVSHParams[12];

varying vec4 vColor;
varying vec2 vUV;
#ifdef TEXTURE_FRAME_INTERPOLATION
varying vec2 vUV2;
varying float vBlend;
#endif

vec2 FrameUV(float frame, vec2 corner)
{
    vec4 frames = UserVSHParams[8];
    float column = mod(frame, frames.w);
    float row = floor(frame / frames.w + 0.0001);
    return (vec2(column, row) + corner) * frames.xy;
}

void main()
{
    float age = clamp(Position.w, 0.0, 1.0);
    vec4 times = UserVSHParams[0];
    vec4 reciprocals = UserVSHParams[9];
    float s1 = clamp(age * reciprocals.x, 0.0, 1.0);
    float s2 = clamp((age - times.y) * reciprocals.y, 0.0, 1.0);
    float s3 = clamp((age - times.z) * reciprocals.z, 0.0, 1.0);
    vec4 color = mix(mix(mix(UserVSHParams[1], UserVSHParams[2], s1), UserVSHParams[3], s2), UserVSHParams[4], s3);
    vec4 sizes = UserVSHParams[5];
    float size = mix(mix(mix(sizes.x, sizes.y, s1), sizes.z, s2), sizes.w, s3);

    vec4 shape = UserVSHParams[7];
    vec2 extent = mix(shape.xy, shape.zw, BlendIndices.z) * size;
    vec2 corner = BlendWeight.xy;
    vec2 offset = (corner - UserVSHParams[6].xy) * extent;
#ifdef ROTATION
    float angle = BlendIndices.y * 6.2831853 + mix(UserVSHParams[6].z, UserVSHParams[6].w, BlendIndices.w) * age;
    float c = cos(angle);
    float s = sin(angle);
    offset = vec2(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
#endif

    vec3 axisA = UserVSHParams[10].xyz;
    vec3 axisB = UserVSHParams[11].xyz;
#ifdef VELOCITY_ALIGN
    // Long along the velocity, wide across it as the camera sees it.
    vec3 along = Normal;
    float speed2 = dot(along, along);
    along = speed2 > 0.000001 ? along * inversesqrt(speed2) : vec3(0.0, 1.0, 0.0);
    vec3 across = cross(along, axisA);
    float across2 = dot(across, across);
    axisA = across2 > 0.000001 ? across * inversesqrt(across2) : vec3(1.0, 0.0, 0.0);
    axisB = along;
#endif
    vec3 point = Position.xyz + axisA * offset.x + axisB * offset.y;
    gl_Position = point.x * ModelViewProjMatrix[0] + point.y * ModelViewProjMatrix[1] +
                  point.z * ModelViewProjMatrix[2] + ModelViewProjMatrix[3];
    vColor = ConstantColor * color;

    vec2 uvCorner = vec2(corner.x, 1.0 - corner.y);
#ifdef TEXTURE_ANIMATION
    float count = UserVSHParams[8].z;
#ifdef RANDOM_TEXTURE_FRAME
    float frame = floor(BlendIndices.x * count * 0.999);
#else
    float frame = min(age * count, count - 0.001);
#endif
    vUV = FrameUV(floor(frame), uvCorner);
#ifdef TEXTURE_FRAME_INTERPOLATION
    vUV2 = FrameUV(mod(floor(frame) + 1.0, count), uvCorner);
    vBlend = fract(frame);
#endif
#else
    vUV = uvCorner;
#ifdef TEXTURE_FRAME_INTERPOLATION
    vUV2 = uvCorner;
    vBlend = 0.0;
#endif
#endif
}
