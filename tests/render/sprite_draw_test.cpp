/*
 * Draws a few particles on a small surface and reads pixels back to learn which sheet cell was
 * chosen, where it landed and what stayed untouched. For cell choice, AttachNumberedCells writes
 * column and row into each cell's colour and CellDrawn decodes them. Masks, clipping and loading
 * use PNG files in a scratch directory, with expected pixels computed from the formulas that made
 * the files. The last test counts deleter calls to pin when a sheet's surfaces are released.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nimbrel/engine/emitter.h>
#include <nimbrel/platform/png_file.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/sprite_blit.h>
#include <nimbrel/render/sprite_sheet_loader.h>
#include "tests/render/emitter_fixture.h"
#include "tests/support/scratch_directory_test.h"

namespace nimbrel {
namespace {

void DeleteSurface(Surface* surface) {
    delete surface;
}

// A sheet of frameCount by directionCount one-pixel cells, cell (c, r) coloured (10 + c,
// 20 + r, 99), so the one pixel a particle draws tells which cell it chose.
void AttachNumberedCells(Emitter& emitter, std::int32_t frameCount, std::int32_t directionCount) {
    auto sheet = OwnedSurface(new Surface(frameCount, directionCount), &DeleteSurface);
    for (std::int32_t r = 0; r < directionCount; ++r) {
        for (std::int32_t c = 0; c < frameCount; ++c) {
            // Cell (7, 2) becomes (17, 22, 99), which CellDrawn turns back into column 7 and row
            // 2. Blue 99 keeps every cell apart from the black background.
            sheet->SetPixel(c, r,
                            PackColor(static_cast<std::uint8_t>(10 + c),
                                      static_cast<std::uint8_t>(20 + r), 99));
        }
    }
    // The cells must be filled before this line, since the move gives the surface away.
    emitter.Sheet() = SpriteSheet(std::move(sheet), OwnedSurface(nullptr, &DeleteSurface), 1, 1,
                                  frameCount, directionCount);
    emitter.SetUseImage(true);
}

struct Cell {
    std::int32_t column, row;
};

// The cell a particle drew at pixel (1, 1) of a black surface, or nothing when it drew nothing.
std::optional<Cell> CellDrawn(const Emitter& emitter) {
    Surface surface(3, 3);
    DrawParticles(emitter, surface);
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            // The particle has a margin of one pixel on each side, so a cell drawn off by one or
            // too large colours a neighbour.
            if ((x != 1 || y != 1) && surface.GetPixel(x, y) != PackColor(0, 0, 0)) {
                ADD_FAILURE() << "a one-pixel cell drew at (" << x << ", " << y << ")";
            }
        }
    }
    const PackedColor color = surface.GetPixel(1, 1);
    if (color == PackColor(0, 0, 0)) {
        return std::nullopt;
    }
    // Not an ASSERT, because GoogleTest's fatal assertions need a function that returns void.
    EXPECT_EQ(BlueOf(color), 99) << "pixel (1, 1) is no cell";
    return Cell{RedOf(color) - 10, GreenOf(color) - 20};
}

TEST(SpriteDrawTest, RowFollowsTheHeadingCounterclockwise) {
    struct Case {
        Vector2 velocity;
        std::int32_t row;
    };
    // Rows of eight headings; the constant right angle puts up-left and down-right just below
    // a whole row (2.9999998 and 6.9999998). A particle at rest heads up.
    const Case cases[] = {
        {{1, 0}, 0},     {{1, -1}, 1},   {{0, -1}, 2},     {{-1, -1}, 2}, {{-1, 0}, 4},
        {{-1, 1}, 5},    {{0, 1}, 6},    {{1, 1}, 6},      {{0, 0}, 2},   {{-0.0f, 0}, 2},
        {{3, -0.1f}, 0}, {{-3, 100}, 5}, {{0.001f, 4}, 6},
    };
    // Each of the eight rows covers 45 degrees and y grows downward, so (-3, 100) points about 268
    // degrees counterclockwise from the right: 268 / 45 = 5.96, row 5. The {-0.0f, 0} case matters
    // because atan2 gives half a turn for a negative zero x, which would be row 4 instead of the
    // row for rest.
    for (const Case& c : cases) {
        auto emitter = EmitterWith({ParticleAt(1.0f, 1.0f, 0, c.velocity)});
        emitter->Lifetime() = 100;
        AttachNumberedCells(*emitter, 1, 8);
        const std::optional<Cell> cell = CellDrawn(*emitter);
        // Must be fatal, as reading an empty optional below would be undefined.
        ASSERT_TRUE(cell.has_value()) << "velocity (" << c.velocity.x << ", " << c.velocity.y
                                      << ") drew nothing, expected row " << c.row;
        EXPECT_EQ(cell->row, c.row) << "velocity (" << c.velocity.x << ", " << c.velocity.y << ")";
        EXPECT_EQ(cell->column, 0);
    }
}

TEST(SpriteDrawTest, ColumnFollowsTheAgeInIntegerArithmetic) {
    struct Case {
        std::int32_t age;
        std::int32_t column;
    };
    // (age * 8) / 100 truncated toward zero.
    const Case cases[] = {{0, 0}, {12, 0}, {13, 1}, {50, 4}, {99, 7}, {-12, 0}};
    // Age 12 gives 96 / 100 = 0, age 13 gives 104 / 100 = 1 and age 99 gives 792 / 100 = 7. Age
    // -12 gives -96 / 100, which truncates to 0 where rounding down would give -1.
    for (const Case& c : cases) {
        auto emitter = EmitterWith({ParticleAt(1.0f, 1.0f, c.age, {1, 0})});
        emitter->Lifetime() = 100;
        AttachNumberedCells(*emitter, 8, 1);
        const std::optional<Cell> cell = CellDrawn(*emitter);
        ASSERT_TRUE(cell.has_value()) << "age " << c.age << " drew nothing";
        EXPECT_EQ(cell->column, c.column) << "age " << c.age;
        EXPECT_EQ(cell->row, 0) << "age " << c.age;
    }
}

// Cells outside the sheet are clipped away, never read; undefined cells draw nothing.
TEST(SpriteDrawTest, CellsOffTheSheetDrawNothing) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr std::int32_t kMaxAge = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* what;
        std::int32_t age, lifetime;
        Vector2 velocity;
    };
    // The sheet has columns and rows 0 to 7. Ages 100 and 150 give columns 8 and 12, age -13 gives
    // -104 / 100 = -1, and lifetime -100 gives 400 / -100 = -4. The heading (1, 1e-30f) is so
    // little short of a full turn that its angle rounds to one, which is row 8.
    const Case cases[] = {
        {"last tick of life: column frameCount", 100, 100, {1, 0}},
        {"past the lifetime", 150, 100, {1, 0}},
        {"negative column", -13, 100, {1, 0}},
        {"negative lifetime", 50, -100, {1, 0}},
        {"lifetime 0", 50, 0, {1, 0}},
        {"lifetime 0 at age 0", 0, 0, {1, 0}},
        {"age * frameCount beyond 32 bits", kMaxAge, 1, {1, 0}},
        {"a full turn within rounding: row directionCount", 0, 100, {1, 1e-30f}},
        {"NaN heading", 0, 100, {kNaN, 1}},
        {"NaN heading", 0, 100, {1, kNaN}},
    };
    for (const Case& c : cases) {
        auto emitter = EmitterWith({ParticleAt(1.0f, 1.0f, c.age, c.velocity)});
        emitter->Lifetime() = c.lifetime;
        AttachNumberedCells(*emitter, 8, 8);
        EXPECT_FALSE(CellDrawn(*emitter).has_value()) << c.what;
    }
    // Sprite mode without a sheet draws nothing either.
    auto bare = EmitterWith({ParticleAt(1.0f, 1.0f, 0, {1, 0})});
    bare->Lifetime() = 100;
    // White makes a fallback to plain coloured particles visible; a black one would pass for
    // nothing drawn.
    bare->SetStartColor(255, 255, 255);
    bare->SetUseImage(true);
    EXPECT_FALSE(CellDrawn(*bare).has_value());
}

class SpriteSheetFileTest : public test::ScratchDirectoryTest {};

// A 2 by 2 sheet of 3 by 3 cells. Which pixels are opaque, and their colours, differ per cell.
constexpr std::int32_t kCell = 3;
// The x / kCell term sets the patterns of the four cells apart: their top left pixels give 0, 22,
// 9 and 31, or 0, 2, 1 and 3 modulo 4. Without it, cells (1, 0) and (0, 1) would both give 1 and
// share a pattern.
bool Opaque(std::int32_t x, std::int32_t y) {
    return (x * 7 + y * 3 + x / kCell) % 4 != 0;
}
// Red follows x and green follows y, reaching 151 and 152 on this 6 by 6 sheet, so nothing wraps.
// Blue tells where a wrong pixel came from: 77 is the sheet, 200 the background and 255
// transparent white.
PackedColor SheetColour(std::int32_t x, std::int32_t y) {
    return Opaque(x, y) ? PackColor(static_cast<std::uint8_t>(30 * x + 1),
                                    static_cast<std::uint8_t>(30 * y + 2), 77)
                        : PackColor(255, 255, 255);
}
PackedColor Background(std::int32_t x, std::int32_t y) {
    return PackColor(static_cast<std::uint8_t>(20 * x), static_cast<std::uint8_t>(20 * y), 200);
}

// In the mask, black marks where the sprite shows and white where the background stays.
void WriteSheetFiles(const std::string& sheetPath, const std::string& maskPath) {
    Surface sheet(2 * kCell, 2 * kCell);
    Surface mask(2 * kCell, 2 * kCell);
    for (std::int32_t y = 0; y < sheet.Height(); ++y) {
        for (std::int32_t x = 0; x < sheet.Width(); ++x) {
            sheet.SetPixel(x, y, SheetColour(x, y));
            mask.SetPixel(x, y, Opaque(x, y) ? PackColor(0, 0, 0) : PackColor(255, 255, 255));
        }
    }
    WritePng(sheet, sheetPath);
    WritePng(mask, maskPath);
}

TEST_F(SpriteSheetFileTest, MaskedSpritesKeepTheBackgroundWhereTransparent) {
    WriteSheetFiles(PathOf("sheet.png"), PathOf("mask.png"));
    struct Sprite {
        float x, y;
        std::int32_t age;
        Vector2 velocity;
        std::int32_t left, top, column, row;  // expected placement and cell
    };
    // Positions truncate to the left and top edge, so (1.7, 2.2) lands at (1, 2). With two columns
    // and lifetime 10, age 5 gives 5 * 2 / 10 = column 1. The heading (-1, 0.5) is about 207
    // degrees, past the half turn where row 1 begins. The three squares do not overlap, so drawing
    // order cannot affect the result.
    const Sprite sprites[] = {
        {1.7f, 2.2f, 5, {-1, 0.5f}, 1, 2, 1, 1},  // down-left: row 1 of 2
        {-1.0f, 6.0f, 0, {1, 0}, -1, 6, 0, 0},    // over the left and bottom edges
        {7.5f, -1.0f, 9, {0, -1}, 7, -1, 1, 0},   // over the right and top edges
    };
    // The second pass has no mask, so the white of transparent pixels must be drawn too.
    for (const bool masked : {true, false}) {
        std::vector<Particle> particles;
        for (const Sprite& s : sprites) {
            particles.push_back(ParticleAt(s.x, s.y, s.age, s.velocity));
        }
        auto emitter = EmitterWith(particles);
        emitter->Lifetime() = 10;
        emitter->Sheet() =
            LoadSpriteSheet(PathOf("sheet.png"), masked ? PathOf("mask.png") : "", kCell, kCell);
        emitter->SetUseImage(true);
        EXPECT_EQ(emitter->Sheet().FrameCount(), 2);
        EXPECT_EQ(emitter->Sheet().DirectionCount(), 2);
        EXPECT_EQ(emitter->Sheet().HasMask(), masked);

        Surface surface(9, 8);
        for (std::int32_t y = 0; y < 8; ++y) {
            for (std::int32_t x = 0; x < 9; ++x) {
                surface.SetPixel(x, y, Background(x, y));
            }
        }
        DrawParticles(*emitter, surface);
        for (std::int32_t y = 0; y < 8; ++y) {
            for (std::int32_t x = 0; x < 9; ++x) {
                PackedColor expected = Background(x, y);
                for (const Sprite& s : sprites) {
                    const std::int32_t lx = x - s.left;
                    const std::int32_t ly = y - s.top;
                    // As x and y stay on the surface, clipping needs no case of its own: the
                    // sprite at left -1 is simply compared from its column 1 on.
                    if (lx < 0 || ly < 0 || lx >= kCell || ly >= kCell) {
                        continue;
                    }
                    const std::int32_t sx = s.column * kCell + lx;
                    const std::int32_t sy = s.row * kCell + ly;
                    if (!masked || Opaque(sx, sy)) {
                        expected = SheetColour(sx, sy);
                    }
                }
                ASSERT_EQ(surface.GetPixel(x, y), expected)
                    << (masked ? "masked" : "unmasked") << ", pixel (" << x << ", " << y << ")";
            }
        }

        // Blit without the mask copies the cell as it is, white included, even with a mask.
        Surface plain(kCell, kCell);
        BlitCell(emitter->Sheet(), plain, 0, 0, 1, 1, false);
        for (std::int32_t y = 0; y < kCell; ++y) {
            for (std::int32_t x = 0; x < kCell; ++x) {
                ASSERT_EQ(plain.GetPixel(x, y), SheetColour(kCell + x, kCell + y))
                    << "unmasked copy of cell (1, 1), pixel (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(SpriteSheetFileTest, BadSheetsThrowNamingTheFileAndKeepTheOldSheet) {
    WriteSheetFiles(PathOf("sheet.png"), PathOf("mask.png"));
    // A readable picture, but only half as high as the sheet, so the mask is the file to blame.
    WritePng(Surface(6, 3), PathOf("short_mask.png"));
    std::ofstream(PathOf("text.png")) << "not a picture";
    struct Case {
        std::string sheet, mask;
        std::int32_t cellWidth, cellHeight;
        std::string blamed;  // the file the error must name
    };
    const Case cases[] = {
        {PathOf("missing.png"), "", 3, 3, PathOf("missing.png")},
        {PathOf("text.png"), "", 3, 3, PathOf("text.png")},
        {PathOf("sheet.png"), "", 4, 3, PathOf("sheet.png")},  // 6 is no whole number of 4
        {PathOf("sheet.png"), "", 3, 5, PathOf("sheet.png")},
        {PathOf("sheet.png"), "", 0, 3, PathOf("sheet.png")},
        {PathOf("sheet.png"), "", 3, -3, PathOf("sheet.png")},
        {PathOf("sheet.png"), PathOf("missing.png"), 3, 3, PathOf("missing.png")},
        {PathOf("sheet.png"), PathOf("text.png"), 3, 3, PathOf("text.png")},
        {PathOf("sheet.png"), PathOf("short_mask.png"), 3, 3, PathOf("short_mask.png")},
    };
    auto emitter = EmitterWith({});
    // Cells of 6 by 2 give the old sheet 1 column and 3 rows, while 3 by 3 cells would give 2 and
    // 2, so a partly replaced sheet would show in the counts below.
    emitter->Sheet() = LoadSpriteSheet(PathOf("sheet.png"), "", 6, 2);
    const Surface* loaded = emitter->Sheet().Image();
    for (const Case& c : cases) {
        try {
            emitter->Sheet() = LoadSpriteSheet(c.sheet, c.mask, c.cellWidth, c.cellHeight);
            ADD_FAILURE() << "expected an error for " << c.blamed;
        } catch (const SpriteSheetError& error) {
            EXPECT_EQ(error.Path(), c.blamed);
            EXPECT_NE(std::string(error.what()).find(c.blamed), std::string::npos) << error.what();
        }
        // Comparing pointers proves it is the same surface, not a reloaded equal one: the load
        // must throw before the assignment touches the emitter's sheet.
        EXPECT_EQ(emitter->Sheet().Image(), loaded) << c.blamed;
        EXPECT_EQ(emitter->Sheet().Mask(), nullptr) << c.blamed;
        EXPECT_EQ(emitter->Sheet().FrameCount(), 1) << c.blamed;
        EXPECT_EQ(emitter->Sheet().DirectionCount(), 3) << c.blamed;
        EXPECT_EQ(emitter->Sheet().CellWidth(), 6) << c.blamed;
        EXPECT_FALSE(emitter->Sheet().HasMask()) << c.blamed;
    }
}

// Shared by all surfaces from CountedSurface, so a test must reset it before counting.
int releasedSurfaces = 0;
void CountingDelete(Surface* surface) {
    ++releasedSurfaces;
    delete surface;
}
OwnedSurface CountedSurface() {
    return OwnedSurface(new Surface(2, 2), &CountingDelete);
}

TEST(SpriteSheetTeardownTest, EachSheetAndMaskIsReleasedOnce) {
    releasedSurfaces = 0;
    {
        // The emitter lives in an inner block so that its destruction comes before the final
        // count.
        auto emitter = EmitterWith({});
        emitter->Sheet() = SpriteSheet(CountedSurface(), CountedSurface(), 1, 1, 2, 2);
        EXPECT_EQ(releasedSurfaces, 0);
        // Releases two surfaces and brings in one. The null mask must not be counted, so the total
        // ends at 3, not 4.
        emitter->Sheet() =
            SpriteSheet(CountedSurface(), OwnedSurface(nullptr, &CountingDelete), 1, 1, 2, 2);
        EXPECT_EQ(releasedSurfaces, 2) << "replacing a sheet releases the old sheet and mask";
        EXPECT_TRUE(emitter->Sheet().IsLoaded());
        EXPECT_FALSE(emitter->Sheet().HasMask());
    }
    EXPECT_EQ(releasedSurfaces, 3) << "destroying the emitter releases its sheet";
}

}  // namespace
}  // namespace nimbrel
