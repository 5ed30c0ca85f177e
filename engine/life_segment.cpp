/*
 * Places an age among the stops of a curve by scaling each position to an age, and checks that a
 * list of positions is fit for that search. The search itself checks nothing, so the positions
 * must have passed the check before.
 */
#include <nimbrel/engine/life_segment.h>

#include <stdexcept>
#include <string>

namespace nimbrel {

LifeSegment FindLifeSegment(const float* positions, std::int32_t count, std::int32_t age,
                            std::int32_t lifetime) {
    const double ageAt = static_cast<double>(static_cast<float>(age));
    const double life = static_cast<double>(static_cast<float>(lifetime));
    LifeSegment segment;
    // The default segment already means First at index 0.
    if (count <= 1 || life == 0.0 || ageAt <= static_cast<double>(positions[0]) * life) {
        return segment;
    }
    if (ageAt >= static_cast<double>(positions[count - 1]) * life) {
        segment.place = LifeSegment::Place::Last;
        segment.index = count - 1;
        return segment;
    }
    std::int32_t k = 0;
    // Equal positions are stepped over, so the later stop wins: with positions 0, 0.5, 0.5, 1,
    // lifetime 10 and age 5, k goes to 2, along is 0 and width is 5. The next stop lies beyond the
    // age, so width is never 0.
    while (k + 1 < count - 1 && static_cast<double>(positions[k + 1]) * life <= ageAt) {
        ++k;
    }
    const double start = static_cast<double>(positions[k]) * life;
    segment.place = LifeSegment::Place::Inside;
    segment.index = k;
    segment.along = ageAt - start;
    segment.width = static_cast<double>(positions[k + 1]) * life - start;
    return segment;
}

void CheckStopPositions(const float* positions, std::int32_t count, const char* what) {
    if (count < 1 || count > 8) {
        throw std::invalid_argument(std::string(what) + ": 1 to 8 stops, not " +
                                    std::to_string(count));
    }
    for (std::int32_t k = 0; k < count; ++k) {
        // Written as a negated range test so that NaN fails too.
        if (!(positions[k] >= 0.0f && positions[k] <= 1.0f)) {
            throw std::invalid_argument(std::string(what) + ": stop " + std::to_string(k) +
                                        " lies outside 0 to 1");
        }
        if (k > 0 && positions[k] < positions[k - 1]) {
            throw std::invalid_argument(std::string(what) + ": stop " + std::to_string(k) +
                                        " comes before the stop ahead of it");
        }
    }
}

}  // namespace nimbrel
