#pragma once

#include <cstdint>

namespace nimbrel {

// How a drawn particle's colour c (with alpha a) combines with the pixel u already there, per
// component, in integer arithmetic (divisions round down):
enum class BlendMode : std::uint8_t {
    Replace,  // c
    Average,  // (c + u) >> 1, the emitter's classic blend; alpha is not used
    Add,      // min(255, u + (c * a) / 255), saturating
    Alpha,    // (c * a + u * (255 - a)) / 255, source over
};

}  // namespace nimbrel
