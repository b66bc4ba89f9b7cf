#pragma once
// ParticleVisibility: which particles of one emitter's draw can change no
// pixel, no depth and no stencil value, so their quads are left out of the
// draw.
//
// The "Particle" vertex shader works out a particle's colour and size from
// its age fraction alone (the same at its four corners): three clamped
// segment positions and three mixes of the node values. A particle is left
// out only where that sum is exactly zero whatever way the driver rounds or
// fuses the mixes:
//   - its size is zero: its four corners are one point, no fragment;
//   - its alpha is zero under an alpha test that keeps alpha above a
//     positive reference: every fragment is discarded;
//   - without depth or stencil writes, the channels the blend mode adds are
//     zero: alpha for alpha blending and additive with alpha, all four for
//     additive and inverse multiply. Opaque, inverse alpha, subtractive,
//     multiply and minimum blending draw a zero colour, so nothing is left
//     out there.
// A mix is known to be zero when both its ends are zero, when its position
// is exactly 0 and its first end is zero, or exactly 1 and its second end is
// zero; the positions are clamped products and differences of floats, the
// same single operations on the CPU as in the shader. A colour or size that
// is merely small is kept.
//
// Threads: built and used on the render thread, within one emitter's draw.

#include "core/math/Vector.h"

#include <cstdint>

class ParticleVisibility {
public:
    // From the draw's "UserVSHParams" block (ParticleEmitter::
    // BuildVertexConstants: node times, colours, sizes, segment reciprocals),
    // the program's constant colour, the blend mode (a BlendMode), whether
    // the draw writes depth or stencil, and the alpha test's value (> 0: alpha
    // must be above it).
    ParticleVisibility(const Vector constants[12], const Vector& color, uint32_t blendMode, bool writesDepthOrStencil,
                       float alphaTest);

    // False when no particle of the draw can be left out (nothing to ask).
    bool MayLeaveOut() const { return mayLeaveOut_; }
    // True when a particle of this age fraction (its vertices' Position.w)
    // leaves no mark.
    bool LeavesNoMark(float fraction) const;

private:
    struct Positions {
        float s[3];
    };
    // The three segment positions of an age fraction; false when one is not
    // a number.
    bool SegmentPositions(float fraction, Positions& out) const;
    // Whether the three mixes of the nodes' values end exactly at zero.
    static bool MixesToZero(const float nodes[4], const Positions& at);

    float times_[2] = {};        // the node times 1 and 2
    float reciprocals_[3] = {};  // 1 / the three segment lengths
    float colors_[4][4] = {};    // per channel (r, g, b, a), the four nodes' values
    float sizes_[4] = {};
    bool channelZero_[4] = {};  // the constant colour's channel is zero
    uint32_t blendMode_ = 0;
    bool writes_ = false;
    bool alphaTestDiscardsZero_ = false;
    bool mayLeaveOut_ = false;
};
