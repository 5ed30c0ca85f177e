#pragma once

#include <cstdint>

namespace nimbrel {

// What SpaceWarp::Apply did. Only Contact makes the step run another collision pass.
enum class WarpResult : std::int32_t {
    Inactive = 0,   // the particle lies outside the warp's range; nothing changed
    Applied = 1,    // the warp acted
    NoContact = 2,  // a collision warp found no crossing
    Contact = 3,    // a collision warp found a crossing and changed the velocity
    Retire = 4,     // a force warp asks for the particle to be retired at once (a kill zone);
                    // the step removes it through RemoveParticle. From a collision warp it counts
                    // as no contact.
};

}  // namespace nimbrel
