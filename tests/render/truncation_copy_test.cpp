// The drawing's truncation cannot be replaced at link time by a program's own copy of it
// (game_truncation_copy.cpp, linked first): the library keeps its own. An unoptimised library
// calls the rule rather than inlining it, so a copy with external linkage would be the one
// used there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/particle_vertices.h>
#include "tests/render/emitter_fixture.h"

std::optional<std::int32_t> GameTruncation(double value);

namespace nimbrel {
namespace {

TEST(TruncationCopyTest, TheLibraryKeepsItsOwnRuleWhateverTheProgramDefines) {
    ASSERT_EQ(GameTruncation(5.5), 0) << "the program's copy is not the one under test";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto emitter = EmitterWith({ParticleAt(nan, 3.0f), ParticleAt(5.5f, 7.5f)});
    emitter->Lifetime() = 10;
    emitter->SetStartColor(255, 255, 255);
    emitter->SetEndColor(255, 255, 255);

    Surface surface(8, 8);
    DrawParticles(*emitter, surface);
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(surface.GetPixel(x, y) != 0, x == 5 && y == 7)
                << "pixel (" << x << ", " << y << ")";
        }
    }

    std::vector<ParticleVertex> vertices(2 * kVerticesPerQuad);
    ASSERT_EQ(FillParticleVertices(*emitter, vertices), 1) << "a quad for the NaN particle";
    EXPECT_EQ(vertices[0].x, 5.0f);
    EXPECT_EQ(vertices[0].y, 7.0f);
}

}  // namespace
}  // namespace nimbrel
