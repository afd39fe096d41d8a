#include "engine/kernels/envelope_follower.h"

#include <cmath>

#include "engine/kernels/kernel_constants.h"

namespace qv {

float EnvelopeFollower::process(float x) {
    const float magnitude = std::fabs(flushNonNormal(x));
    if (magnitude > level) {
        level = magnitude;
        // An input beyond the 10 V scale sets the level to 1 V (not to full scale).
        if (level > 10.0f) level = 1.0f;
        return level;
    }
    level = flushNonNormal(level * 0.9995f);
    return level;
}

} // namespace qv
