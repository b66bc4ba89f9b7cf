#pragma once
// A vector in the mesh files: four little-endian floats, x, y, z, w. Shared
// by the geometry and the material readers and writers. Any thread.

#include "core/files/FileReader.h"
#include "core/math/Vector.h"

inline bool ReadMeshFileVector(FileReader& reader, Vector& out)
{
    float lanes[4];
    if (!reader.Read(lanes, sizeof(lanes)))
        return false;
    out = Vector(lanes[0], lanes[1], lanes[2], lanes[3]);
    return true;
}

inline bool WriteMeshFileVector(FileWriter& writer, const Vector& v)
{
    const float lanes[4] = {v.x, v.y, v.z, v.w};
    return writer.Write(lanes, sizeof(lanes));
}
