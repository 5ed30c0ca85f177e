/*
 * Store prepares the whole line before it locks, so either thread holds the mutex only for a
 * fixed-size copy.
 */
#include "demo/shared_status_line.h"

#include <cstring>

namespace nimbrel {

void SharedStatusLine::Store(const char* newText) {
    Text copy{};
    // The last byte is never written, so its zero ends a cut line.
    std::strncpy(copy.data(), newText, kCapacity - 1);
    const std::lock_guard<std::mutex> lock(mutex);
    text = copy;
}

SharedStatusLine::Text SharedStatusLine::Load() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return text;
}

}  // namespace nimbrel
