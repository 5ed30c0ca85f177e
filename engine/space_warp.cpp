#include <nimbrel/engine/space_warp.h>

#include <cstring>

namespace nimbrel {

SpaceWarp::SpaceWarp(const char* name, bool isCollisionWarp) : isCollisionWarp(isCollisionWarp) {
    const std::size_t length = name == nullptr ? 0 : ::strnlen(name, kNameCapacity - 1);
    if (length > 0) {
        std::memcpy(this->name, name, length);
    }
    this->name[length] = '\0';
}

}  // namespace nimbrel
