/*
 * Drives an AppWindow against a window system that lives in memory, checking its geometry, back
 * buffer, drawing and class data. A test first sets up the class and then creates the window; to
 * move or resize it, the test places the fake window and calls OnPositionChanged, since placing
 * alone tells the AppWindow nothing. Results are read from the AppWindow itself and from what the
 * fake recorded about creation and presenting. Messages sent during creation come back through
 * TestProcedure, which finds its demo and window through two global pointers that the fixture sets
 * and clears.
 */
#include "demo/app_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "demo/water_scene.h"
#include "demo/window_procedure.h"
#include "tests/window/demo_test_procedure.h"
#include "tests/window/fake_window_system.h"

namespace nimbrel {
namespace {

using testing::FakeWindowSystem;

using testing::procedureDemo;
using testing::procedureWindow;
using testing::TestProcedure;

// Owns one demo, one fake system and one window for each test. The members exist before the
// constructor body runs, so the global pointers refer to live objects. The destructor clears them
// before the members go, and since TestProcedure dereferences both, messages may pass through it
// only while the fixture is alive.
class AppWindowTest : public ::testing::Test {
  protected:
    AppWindowTest() {
        procedureDemo = &demo;
        procedureWindow = &window;
        window.SetClassName("Nimbrel_TestApp");
        window.SetTitle("Nimbrel");
    }
    ~AppWindowTest() override {
        procedureDemo = nullptr;
        procedureWindow = nullptr;
    }

    // Sets the class and the requested placement without creating anything, so a test can look at
    // or change the state before Create.
    void Configure(PackedColor background = 0) {
        window.SetupClass(&system, TestProcedure, background, 0xFFFFFF, 0, 0, 1024, 768);
    }
    // ASSERT_EQ returns from the enclosing function without a value, so this helper has to return
    // void. Create answers 1 on success and 0 on failure.
    void CreateWindow() {
        Configure();
        ASSERT_EQ(window.Create(&system, 0), 1);
    }

    // Members are destroyed in reverse order, so the window goes before the system whose address
    // it was given.
    WaterDemo demo;
    FakeWindowSystem system;
    AppWindow window;
};

TEST_F(AppWindowTest, CreatesTheRequestedWindowWithABackBufferOfItsOuterSize) {
    // The window has not been given a system at this point; the setup and creation that follow
    // must work as usual.
    window.LoadClassIcon("IDI_ICON1");
    Configure();
    // The size is known from the setup alone, while the back buffer first appears with Create.
    EXPECT_EQ(window.Width(), 1024);
    EXPECT_EQ(window.Height(), 768);
    EXPECT_EQ(window.BackBuffer(), nullptr);

    ASSERT_EQ(window.Create(&system, 0), 1);
    EXPECT_TRUE(window.Created());
    EXPECT_EQ(system.created.className, "Nimbrel_TestApp");
    EXPECT_EQ(system.created.title, "Nimbrel");
    EXPECT_EQ(system.created.style, WindowStyle::Framed);
    const Rect outer = system.created.outer;
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 1024);
    EXPECT_EQ(outer.bottom, 768);
    ASSERT_NE(window.BackBuffer(), nullptr);
    EXPECT_EQ(window.BackBuffer()->Width(), 1024);
    EXPECT_EQ(window.BackBuffer()->Height(), 768);
    // The fake adds no frame unless told to, so here the client area equals the outer size.
    EXPECT_EQ(window.ClientRectangle().right, 1024);
    EXPECT_EQ(window.ClientRectangle().bottom, 768);
}

TEST_F(AppWindowTest, StyleSelectorOneIsBorderlessAndAnyOtherFramed) {
    for (const auto& [selector, expected] :
         {std::pair{1, WindowStyle::Borderless}, std::pair{0, WindowStyle::Framed},
          std::pair{7, WindowStyle::Framed}}) {
        // A fresh window for each selector. The fixture's pointers still name the other window,
        // which does no harm here because the fake sends no messages during creation unless asked.
        AppWindow other;
        other.SetupClass(&system, TestProcedure, 0, 0, 0, 0, 64, 64);
        ASSERT_EQ(other.Create(&system, selector), 1);
        EXPECT_EQ(system.created.style, expected) << "selector " << selector;
    }
}

TEST_F(AppWindowTest, FailedCreationMakesNoBackBufferAndDrawsNothing) {
    // A non-empty reason makes the fake record the request and then return null. Every drawing
    // call afterwards must answer false, with no buffer to draw on.
    system.failure = "no display here";
    Configure();
    EXPECT_EQ(window.Create(&system, 0), 0);
    EXPECT_FALSE(window.Created());
    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_EQ(window.BackBuffer(), nullptr);
    EXPECT_FALSE(window.Clear());
    EXPECT_FALSE(window.WriteText("text", 0, 0));
    EXPECT_FALSE(window.Present());
    EXPECT_STREQ(system.LastError(), "no display here");
}

TEST_F(AppWindowTest, MessagesWhileCreatingFindNoBackBufferAndChangeNothing) {
    // The system puts a frame around the window and tells it while creating it.
    system.onCreate = [](testing::FakeWindow& created) {
        created.Place(Rect{5, 5, 805, 605}, 798, 575);
    };
    // Makes the fake send a position change and a paint before CreateWindow returns, when the
    // AppWindow does not yet have its handle. The placement from onCreate is already in force by
    // then.
    system.sendWhileCreating = true;
    Configure();
    ASSERT_EQ(window.Create(&system, 0), 1);
    // The paint had nothing to show, and the position change came before the window was
    // known: the placement and the back buffer keep the requested size. The client area is read
    // once the window exists.
    EXPECT_EQ(system.window->presentCount, 0);
    // Had the early position change been acted on, these would read 800, 600 and a left edge of 5,
    // from the rectangle placed in onCreate.
    EXPECT_EQ(window.Width(), 1024);
    EXPECT_EQ(window.Height(), 768);
    EXPECT_EQ(window.WindowRectangle().left, 0);
    ASSERT_NE(window.BackBuffer(), nullptr);
    EXPECT_EQ(window.BackBuffer()->Width(), 1024);
    EXPECT_EQ(window.BackBuffer()->Height(), 768);
    EXPECT_EQ(window.ClientRectangle().right, 798);
}

// OffsetX and OffsetY follow right (bottom) edge minus client width (height): the client's left
// (top) screen edge plus the right (bottom) frame border, not the client's exact position.
TEST_F(AppWindowTest, OffsetsAreTheOuterEdgeMinusTheClientSize) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        Rect outer;
        std::int32_t clientWidth;
        std::int32_t clientHeight;
        std::int32_t offsetX;
        std::int32_t offsetY;
    };
    // In "framed and moved" the right edge 1124 less the client width 1022 gives 102, and the
    // bottom edge 818 less 743 gives 75. In the last case the right edge kMin + 5 less 10 would be
    // five below the smallest 32-bit value, so kMin is expected.
    const Case cases[] = {
        {"no window manager", {0, 0, 1024, 768}, 1024, 768, 0, 0},
        // 4-pixel frame on every side, 20-pixel title bar: client at (4, 24) on the screen.
        {"framed at the screen's corner", {0, 0, 1024, 768}, 1016, 740, 4 + 4, 24 + 4},
        // Frame of 1 at the sides, 20 on top, 5 at the bottom: client at (101, 70).
        {"framed and moved", {100, 50, 1124, 818}, 1022, 743, 101 + 1, 70 + 5},
        {"partly off the screen", {-300, -10, 724, 758}, 1022, 743, -299 + 1, 10 + 5},
        // An edge so far out that the exact difference leaves 32 bits: saturated, never wrapped.
        {"edge beyond 32 bits", {kMin, kMin, kMin + 5, kMin + 5}, 10, 10, kMin, kMin},
    };
    CreateWindow();
    for (const Case& c : cases) {
        system.window->Place(c.outer, c.clientWidth, c.clientHeight);
        window.OnPositionChanged();
        EXPECT_EQ(window.OffsetX(), c.offsetX) << c.name;
        EXPECT_EQ(window.OffsetY(), c.offsetY) << c.name;
    }
}

TEST_F(AppWindowTest, EveryPositionChangeRebuildsTheBackBufferAtTheOuterSize) {
    CreateWindow();
    // A coloured mark tells the old buffer from a new one. Comparing pointers would not do, as a
    // new allocation may get the same address.
    window.BackBuffer()->SetPixel(5, 5, PackColor(1, 2, 3));

    // Moved without resizing: a new, black buffer of the same size.
    system.window->Place(Rect{40, 30, 1064, 798}, 1024, 768);
    window.OnPositionChanged();
    ASSERT_NE(window.BackBuffer(), nullptr);
    EXPECT_EQ(window.BackBuffer()->GetPixel(5, 5), PackColor(0, 0, 0));
    EXPECT_EQ(window.BackBuffer()->Width(), 1024);

    // Resized with a frame: the buffer takes the outer size, larger than the client area, and
    // every transfer to the window is of that size.
    system.window->Place(Rect{40, 30, 840, 630}, 798, 575);
    window.OnPositionChanged();
    // The outer size comes from the edges: 840 - 40 is 800 and 630 - 30 is 600.
    EXPECT_EQ(window.Width(), 800);
    EXPECT_EQ(window.Height(), 600);
    ASSERT_NE(window.BackBuffer(), nullptr);
    EXPECT_EQ(window.BackBuffer()->Width(), 800);
    EXPECT_EQ(window.BackBuffer()->Height(), 600);
    EXPECT_EQ(window.ClientRectangle().right, 798);
    EXPECT_EQ(window.ClientRectangle().bottom, 575);
    EXPECT_TRUE(window.Present());
    EXPECT_EQ(system.window->lastSource, window.BackBuffer());
    EXPECT_EQ(system.window->lastWidth, 800);
    EXPECT_EQ(system.window->lastHeight, 600);
}

TEST_F(AppWindowTest, ClearFillsOnlyTheClientPartWithTheBackground) {
    const PackedColor background = PackColor(10, 20, 30);
    const PackedColor mark = PackColor(200, 100, 50);
    Configure(background);
    ASSERT_EQ(window.Create(&system, 0), 1);
    system.window->Place(Rect{0, 0, 1024, 768}, 1022, 743);
    window.OnPositionChanged();
    // Take this reference only after OnPositionChanged, which replaces the buffer.
    Surface& buffer = *window.BackBuffer();
    // With a client area of 1022 by 743, the last pixel inside is (1021, 742). The other marks sit
    // in the first column to its right, in the first row below it, and in the last corner of the
    // 1024 by 768 buffer.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1021, 742}, std::pair{1022, 0},
                               std::pair{0, 743}, std::pair{1023, 767}}) {
        buffer.SetPixel(x, y, mark);
    }

    EXPECT_TRUE(window.Clear());
    EXPECT_EQ(buffer.GetPixel(0, 0), background);
    EXPECT_EQ(buffer.GetPixel(1021, 742), background);
    EXPECT_EQ(buffer.GetPixel(1022, 0), mark) << "right of the client area";
    EXPECT_EQ(buffer.GetPixel(0, 743), mark) << "below the client area";
    EXPECT_EQ(buffer.GetPixel(1023, 767), mark);
}

TEST_F(AppWindowTest, WriteTextDrawsTheWholeTextAtItsPlace) {
    CreateWindow();
    const char* text = "250, X:612, Y:400, Sim:15, Draw:16";
    EXPECT_TRUE(window.WriteText(text, 3, 4));
    // The same text drawn straight onto a separate surface of equal size is the reference.
    // Comparing every pixel also shows that nothing outside the text was touched, and the fatal
    // check stops at the first difference.
    Surface expected(1024, 768);
    expected.DrawText(3, 4, text);
    const Surface& got = *window.BackBuffer();
    for (std::int32_t y = 0; y < 768; ++y) {
        for (std::int32_t x = 0; x < 1024; ++x) {
            ASSERT_EQ(got.GetPixel(x, y), expected.GetPixel(x, y)) << "at " << x << ", " << y;
        }
    }
    // Two blank surfaces would match as well, so this makes sure that something was drawn.
    EXPECT_NE(got.GetPixel(3, 4), PackColor(0, 0, 0)) << "the text's white background";
}

TEST_F(AppWindowTest, OnTheGpuTheTextsSinceClearAreShownOverTheLayers) {
    CreateWindow();
    window.SetDrawsOnGpu(true);
    // Presents and returns two corners for each box, left-top then right-bottom, as the fake
    // recorded them. It uses EXPECT_TRUE because a fatal assertion cannot be used in a lambda that
    // returns a value.
    const auto boxes = [&] {
        EXPECT_TRUE(window.PresentWithLayers());
        std::vector<std::pair<std::int32_t, std::int32_t>> corners;
        for (const Rect& box : system.window->lastOnTop) {
            corners.emplace_back(box.left, box.top);
            corners.emplace_back(box.right, box.bottom);
        }
        return corners;
    };
    using Corners = std::vector<std::pair<std::int32_t, std::int32_t>>;
    ASSERT_TRUE(window.Clear());
    window.WriteText("12, X:3", 0, 0);  // 7 cells of 6 by 13 pixels
    window.WriteText("bad.json:1:2", 0, 13);
    window.WriteText("keys", 0, 26);
    window.WriteText("a fourth", 0, 39);  // beyond the three kept: drawn, not on top
    // Seven cells of 6 pixels reach 42, twelve reach 72 and four reach 24, each row being 13 high.
    // The fourth text has no box.
    EXPECT_EQ(boxes(), (Corners{{0, 0}, {42, 13}, {0, 13}, {72, 26}, {0, 26}, {24, 39}}));
    ASSERT_TRUE(window.Clear());
    // An empty text still takes a box, of zero width. Its bottom edge would be 10 past the largest
    // 32-bit value, so it stops at that value.
    window.WriteText("", -5, std::numeric_limits<std::int32_t>::max() - 3);
    EXPECT_EQ(boxes(), (Corners{{-5, std::numeric_limits<std::int32_t>::max() - 3},
                                {-5, std::numeric_limits<std::int32_t>::max()}}));
    // Clear alone forgets the earlier boxes; with no text written since, the list is empty.
    ASSERT_TRUE(window.Clear());
    EXPECT_EQ(boxes(), Corners{});
}

TEST_F(AppWindowTest, ClassIconIsTheInstancesIconOfThatNameOrNone) {
    const Surface icon(16, 16);
    system.icons["IDI_ICON1"] = &icon;
    Configure();
    window.LoadClassIcon("IDI_ICON1");
    // The class holds the very pointer the system handed out, so the surface must outlive its use
    // there.
    EXPECT_EQ(window.Class().icon, &icon);
    // An unknown name replaces the earlier icon with null and does not leave the old one in place.
    window.LoadClassIcon("NO_SUCH_ICON");
    EXPECT_EQ(window.Class().icon, nullptr);
    // Puts an icon back first, or the null after Configure would prove nothing.
    window.LoadClassIcon("IDI_ICON1");
    Configure();
    EXPECT_EQ(window.Class().icon, nullptr) << "SetupClass starts without an icon";
    // The name set in the fixture's constructor survives repeated setup. Wrapping the literal in
    // std::string compares the characters and not addresses.
    EXPECT_EQ(window.Class().className, std::string("Nimbrel_TestApp"));
    EXPECT_EQ(window.SecondColor(), 0xFFFFFFu);
}

}  // namespace
}  // namespace nimbrel
