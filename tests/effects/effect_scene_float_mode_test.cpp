// An effect scene is the same whatever rounding mode the program that builds it runs in: the
// constructor computes the points of visible round walls, and under round-down sparks.json's
// wall pixel (554, 464) moved to (553, 463).
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <string>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/platform/surface.h>

namespace nimbrel {
namespace {

constexpr std::int32_t kWidth = 1024;
constexpr std::int32_t kHeight = 768;
constexpr std::uint32_t kBackground = 0;

// The walls of sparks.json, built with rounding in the given direction, drawn to nearest.
Surface WallsBuiltRounding(int rounding) {
    const EffectDescription description =
        ReadEffectFile(std::string(NIMBREL_SOURCE_DIR) + "/tests/effects/fixtures/sparks.json");
    const int saved = std::fegetround();
    std::fesetround(rounding);
    EffectScene scene(description);
    std::fesetround(saved);
    Surface surface(kWidth, kHeight);
    surface.FillRect(0, 0, kWidth, kHeight, kBackground);
    scene.DrawWalls(surface);
    return surface;
}

TEST(EffectSceneFloatMode, BuildingUnderRoundDownGivesTheSameWalls) {
    const Surface nearest = WallsBuiltRounding(FE_TONEAREST);
    ASSERT_NE(nearest.GetPixel(554, 464), kBackground) << "the ball's outline moved";
    for (const int rounding : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        const Surface other = WallsBuiltRounding(rounding);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(nearest.GetPixel(x, y), other.GetPixel(x, y))
                    << "pixel (" << x << ", " << y << "), rounding " << rounding;
            }
        }
    }
}

}  // namespace
}  // namespace nimbrel
