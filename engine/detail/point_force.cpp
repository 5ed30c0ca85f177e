#include <nimbrel/engine/detail/point_force.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace nimbrel::detail {

float RepeatedProduct(float r, std::int32_t times) {
    float product = 1.0f;
    if (!(r > 1.0f && r < 2.0f)) {
        // Infinite within 128 products, or a factor that changes nothing.
        for (std::int32_t k = 0; k < times && !std::isinf(product); ++k) {
            product = product * r;
        }
        return product;
    }
    // Below 2 a product rises a binade at most. Scaling by a power of two changes no rounding of
    // a normal float, so the products from a binade on depend only on the mantissa that enters
    // it: once an entering mantissa comes round again, the binades since repeat, and whole
    // rounds of them are taken at once, up to the top binade, where overflow ends the product.
    constexpr std::int32_t kTopBinade = 127;
    constexpr std::uint32_t kMantissa = 0x007fffffu;
    struct Entry {
        std::uint32_t mantissa;
        std::int32_t binade;
        std::int64_t step;
    };
    Entry entries[kTopBinade + 1];
    std::int32_t entryCount = 0;
    entries[entryCount++] = {0, 0, 0};
    bool skipped = false;
    std::int32_t binade = 0;
    for (std::int64_t step = 0; step < times && !std::isinf(product);) {
        float next = product * r;
        ++step;
        const auto nextBinade =
            static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(next) >> 23) - 127;
        if (nextBinade != binade && !skipped && nextBinade <= kTopBinade) {
            binade = nextBinade;
            const std::uint32_t mantissa = std::bit_cast<std::uint32_t>(next) & kMantissa;
            for (std::int32_t e = 0; e < entryCount && !skipped; ++e) {
                if (entries[e].mantissa != mantissa) {
                    continue;
                }
                const std::int64_t length = step - entries[e].step;
                const std::int32_t rise = binade - entries[e].binade;
                const std::int64_t rounds =
                    std::min<std::int64_t>((times - step) / length, (kTopBinade - binade) / rise);
                step += rounds * length;
                binade += static_cast<std::int32_t>(rounds) * rise;
                next =
                    std::bit_cast<float>(static_cast<std::uint32_t>(binade + 127) << 23 | mantissa);
                skipped = true;
            }
            if (!skipped) {
                entries[entryCount++] = {mantissa, binade, step};
            }
        }
        product = next;
    }
    return product;
}

}  // namespace nimbrel::detail
