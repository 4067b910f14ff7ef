/*
 * Tests a set of 32-by-32-pixel tiles, each holding a packed box (left, top, right, bottom) of
 * what changed inside it, plus a "used" box of the tile columns and rows touched. Rectangles and
 * lines are marked into a set, merged from another set, cleared over the used box, and turned back
 * into rectangles, with or without a clip, whole tiles, or counting alone. Alternate forms fetched
 * from a registry (SSE2, EMMX) are checked against the portable ones on random input. The second
 * half drives a repaint optimiser through a fixture that routes a buffer's drawing and a layer
 * collection's changes into it, and ends with GrowArea.
 */
#include "graphics/Raster_MicroTiles.h"

#include "graphics/Raster_Layers.h"
#include "graphics/Raster_System.h"
#include "graphics_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

using namespace kq;

namespace {

// TilesInit prepares an empty set, and TilesResize sizes its grid to the area from the origin to
// width by height.
TMicroTiles tiles_of(std::int32_t width, std::int32_t height) {
    TMicroTiles t;
    TilesInit(t);
    TilesResize(t, {0, 0, width, height});
    return t;
}

// Calls the form without a clip, with false for the count-only flag so the list is filled; the
// returned count must equal the list's size.
std::vector<TRect> rects_of(const TMicroTiles& t, bool whole_tiles = false) {
    TRectList list;
    const std::int32_t n = TilesToRects(t, list, false, whole_tiles);
    std::vector<TRect> rects;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        rects.push_back(*list.Get(i));
    EXPECT_EQ(n, list.Count());
    return rects;
}

// Tiles is row-major with Columns entries per row, so tile (3, 1) of a 5-column set is entry 1 * 5
// + 3 = 8.
TMicroTile at(const TMicroTiles& t, std::int32_t x, std::int32_t y) {
    return t.Tiles[static_cast<std::size_t>(y * t.Columns + x)];
}

// The tiles (column, row) that hold a change.
std::set<std::pair<int, int>> marked(const TMicroTiles& t) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < t.Rows; ++y)
        for (int x = 0; x < t.Columns; ++x)
            if (at(t, x, y) != microtile_empty)
                s.insert({x, y});
    return s;
}

// Cases 3 to 7 give a box with area inside the tile: l is 0..31 and r is l+1..32, because (w >>
// 18) % (32 - l) is at most 31 - l; for l = 30, r is 31 or 32. The same holds for t and b.
TMicroTile random_tile() {
    // Mostly valid boxes, with empty, full and area-less tiles mixed in.
    const std::uint32_t w = test::random_word();
    switch (w % 8) {
    case 0: return microtile_empty;
    case 1: return microtile_full;
    case 2: return TilePack(5, 3, 5, 20); // no width
    default: {
        const std::uint32_t l = (w >> 8) % 32, t = (w >> 13) % 32;
        const std::uint32_t r = l + 1 + (w >> 18) % (32 - l), b = t + 1 + (w >> 23) % (32 - t);
        return TilePack(l, t, r, b);
    }
    }
}

} // namespace

TEST(RasterMicroTiles, PackingAndSetGeometry) {
    // TilePack puts left, top, right and bottom in bytes from highest to lowest, so the full tile
    // 0, 0, 32, 32 packs to 0x2020, which is 8224.
    EXPECT_EQ(TilePack(1, 2, 3, 4), 0x01020304u);
    EXPECT_EQ(microtile_full, TilePack(0, 0, 32, 32));
    EXPECT_EQ(microtile_full, 8224u);
    struct row { std::int32_t width, height, columns, rows, count; };
    // In every row, Columns is width / 32 + 1 and Rows is height / 32 + 1, so a size on a tile
    // boundary gets one more column: 128 gives 5. Count runs past Columns * Rows (100 x 50 has 8
    // tiles and 15 entries), so Tiles holds entries beyond the grid.
    const row rows[] = {{100, 50, 4, 2, 15}, {128, 64, 5, 3, 24}, {0, 0, 1, 1, 4}, {1920, 1080, 61, 34, 2170}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.width);
        const TMicroTiles t = tiles_of(r.width, r.height);
        EXPECT_EQ(t.Columns, r.columns);
        EXPECT_EQ(t.Rows, r.rows);
        EXPECT_EQ(t.Count, r.count);
        EXPECT_EQ(static_cast<std::int32_t>(t.Tiles.size()), r.count);
        // A fresh used box has left Columns and top Rows, with right and bottom 0; left past right
        // is what marks it empty.
        EXPECT_EQ(t.BoundsUsedTiles, (TRect{r.columns, r.rows, 0, 0}));
        EXPECT_TRUE(rects_of(t).empty());
    }
}

TEST(RasterMicroTiles, MarkedRectangleComesBackExactly) {
    struct row { TRect marked; std::vector<TRect> expected; };
    const row rows[] = {
        {{10, 10, 20, 20}, {{10, 10, 20, 20}}},
        {{40, 5, 100, 20}, {{40, 5, 100, 20}}},
        {{40, 5, 100, 50}, {{40, 5, 100, 50}}},
        {{5, 5, 40, 40}, {{5, 5, 40, 40}}},
        {{0, 0, 64, 64}, {{0, 0, 64, 64}}},
        {{31, 31, 33, 33}, {{31, 31, 33, 33}}},
        {{0, 0, 128, 64}, {{0, 0, 128, 64}}},
        {{100, 20, 40, 5}, {{40, 5, 100, 20}}},        // reversed corners
        {{-10, -10, 300, 300}, {{0, 0, 128, 64}}},     // clipped to the set
        {{-50, 10, -5, 20}, {}},                        // entirely left of the area
        {{10, 10, 10, 20}, {}},                         // no width
        {{200, 10, 300, 20}, {}},                       // right of the grid
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.marked.Left << "," << r.marked.Top << "," << r.marked.Right << ","
                                        << r.marked.Bottom);
        // Each row starts from a fresh set, so marks from earlier rows can't leak into its result.
        TMicroTiles t = tiles_of(128, 64);
        TilesAddRect(t, r.marked);
        EXPECT_EQ(rects_of(t), r.expected);
    }
}

TEST(RasterMicroTiles, TilesOfAMarkedRectangle) {
    TMicroTiles t = tiles_of(128, 64);
    TilesAddRect(t, {10, 10, 20, 20});
    // A rectangle inside one tile is stored relative to the tile's corner. The used box counts
    // columns and rows inclusively, so a single tile gives {0, 0, 0, 0}.
    EXPECT_EQ(at(t, 0, 0), TilePack(10, 10, 20, 20));
    EXPECT_EQ(t.BoundsUsedTiles, (TRect{0, 0, 0, 0}));
    // Clearing the used box is enough here because every mark so far lies inside it.
    TilesFillUsed(t, microtile_empty);
    TilesAddRect(t, {40, 5, 100, 20});
    // 40..100 splits at 64 and 96. Column 1 holds 40 - 32 = 8 to 32, column 2 its whole width, and
    // column 3 holds 96..100 as 0..4.
    EXPECT_EQ(at(t, 1, 0), TilePack(8, 5, 32, 20));
    EXPECT_EQ(at(t, 2, 0), TilePack(0, 5, 32, 20));
    EXPECT_EQ(at(t, 3, 0), TilePack(0, 5, 4, 20));
    EXPECT_EQ(t.BoundsUsedTiles, (TRect{1, 0, 3, 0}));
    // A right edge on a tile boundary reaches into the next column with no width.
    TilesFillUsed(t, microtile_empty);
    TilesAddRect(t, {0, 0, 64, 10});
    EXPECT_EQ(at(t, 2, 0), microtile_empty);
    // The used box still takes in column 2, though the tile there stays empty.
    EXPECT_EQ(t.BoundsUsedTiles, (TRect{0, 0, 2, 0}));
}

TEST(RasterMicroTiles, SeveralRectanglesCoverTheirUnionWithinTheirTiles) {
    TMicroTiles t = tiles_of(128, 64);
    TilesAddRect(t, {2, 2, 10, 10});
    TilesAddRect(t, {20, 4, 30, 12});  // same tile: the tile's box grows
    TilesAddRect(t, {70, 40, 80, 50});
    // The two marks in tile (0, 0) come back as their union, 2..30 by 2..12. The mark in tile (2,
    // 1) stays separate.
    EXPECT_EQ(rects_of(t), (std::vector<TRect>{{2, 2, 30, 12}, {70, 40, 80, 50}}));
}

// A run starts at a tile that reaches its right edge and goes on over the following tiles of the same
// top and bottom that start at their left edge, however far each of them reaches.
TEST(RasterMicroTiles, RunGoesOnOverTilesOfItsHeightStartingAtTheirLeftEdge) {
    struct row { const char* name; std::int32_t width; std::vector<TRect> marked, expected; };
    const row rows[] = {
        {"a tile short of its right edge inside the run", 128, {{0, 0, 73, 32}, {96, 0, 128, 32}}, {{0, 0, 128, 32}}},
        {"the same over two rows, merged downwards", 128, {{0, 0, 73, 64}, {96, 0, 128, 64}}, {{0, 0, 128, 64}}},
        {"a tile starting inside ends the run", 128, {{0, 0, 64, 32}, {70, 0, 128, 32}},
         {{0, 0, 64, 32}, {70, 0, 128, 32}}},
        {"a tile of another top ends the run", 128, {{0, 0, 64, 32}, {64, 5, 128, 32}},
         {{0, 0, 64, 32}, {64, 5, 128, 32}}},
        {"a tile of another bottom ends the run", 128, {{0, 0, 64, 20}, {64, 0, 128, 32}},
         {{0, 0, 64, 20}, {64, 0, 128, 32}}},
        {"a first tile short of its right edge starts none", 128, {{0, 0, 20, 32}, {32, 0, 128, 32}},
         {{0, 0, 20, 32}, {32, 0, 128, 32}}},
        {"a run ending past the area is clipped to it", 127, {{40, 0, 73, 10}, {96, 0, 200, 10}}, {{40, 0, 127, 10}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The last row's width of 127 leaves the fourth column one pixel short, so its run is cut
        // at 127.
        TMicroTiles t = tiles_of(r.width, 64);
        for (const TRect& m : r.marked)
            TilesAddRect(t, m);
        EXPECT_EQ(rects_of(t), r.expected);
    }
}

// A frame's box on a wide set is mostly empty tiles: every marked pixel still comes back, inside the clip,
// each once, and nothing comes back outside the tiles' rows past what a run may cover (from a tile's left
// edge to the tile's end).
TEST(RasterMicroTiles, RectanglesOfAWideSetCoverItsTilesEachPixelOnce) {
    struct row { int marks; int max_side; TRect clip; };
    const row rows[] = {
        {3, 40, {0, 0, 1920, 1080}},     // a few tiles in a wide, mostly empty box
        {40, 100, {0, 0, 1920, 1080}},   // runs crossing every sixteenth column
        {400, 200, {0, 0, 1920, 1080}},  // nearly full
        {40, 100, {33, 17, 1500, 1001}}, // clipped
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.marks);
        TMicroTiles t = tiles_of(1920, 1080);
        for (int i = 0; i < r.marks; ++i) {
            // side is 1..max_side, so every mark has area. Marks start anywhere in the set and may
            // run past its right and bottom edges.
            const auto side = [&] { return 1 + static_cast<std::int32_t>(test::random_word() % static_cast<unsigned>(r.max_side)); };
            const std::int32_t x = static_cast<std::int32_t>(test::random_word() % 1920u);
            const std::int32_t y = static_cast<std::int32_t>(test::random_word() % 1080u);
            TilesAddRect(t, {x, y, x + side(), y + side()});
        }
        // The last column always: a run there ends with its row, and the search for the next set tile
        // goes on across the row's end.
        TilesAddRect(t, {1915, 500, 1920, 510});
        // 2: marked, 1: a run may cover it, 0: nothing may.
        std::vector<int> allowed(1920 * 1080), got(allowed.size());
        // For each tile, pixels from the box's left to its right become 2, and pixels from the
        // box's right to the tile's end become 1, both only within the clip. An empty tile ends
        // its x range at tx * 32, so it allows nothing.
        for (int ty = 0; ty < t.Rows; ++ty)
            for (int tx = 0; tx < t.Columns; ++tx) {
                const TMicroTile d = at(t, tx, ty);
                for (int y = ty * 32 + tile_top(d); y < ty * 32 + tile_bottom(d); ++y)
                    for (int x = tx * 32 + tile_left(d); x < tx * 32 + (d == microtile_empty ? 0 : 32); ++x)
                        if (x >= r.clip.Left && x < r.clip.Right && y >= r.clip.Top && y < r.clip.Bottom)
                            allowed[static_cast<std::size_t>(y * 1920 + x)] = x < tx * 32 + tile_right(d) ? 2 : 1;
            }
        TRectList list;
        // This form takes the clip as its third argument and fills the list.
        TilesToRects(t, list, r.clip);
        for (std::int32_t i = 0; i < list.Count(); ++i) {
            const TRect& c = *list.Get(i);
            for (int y = c.Top; y < c.Bottom; ++y)
                for (int x = c.Left; x < c.Right; ++x)
                    ++got[static_cast<std::size_t>(y * 1920 + x)];
        }
        // The scan stops at the first pixel that is covered twice, covered where nothing may be,
        // or marked but not covered; i then equals got.size() only if no pixel breaks the rule.
        std::size_t i = 0;
        while (i < got.size() && got[i] <= 1 && (got[i] == 1 ? allowed[i] >= 1 : allowed[i] < 2))
            ++i;
        EXPECT_EQ(i, got.size()) << "pixel " << i % 1920 << ", " << i / 1920 << ": covered " << got[i]
                                 << " times, allowed " << allowed[i];
    }
}

// One set marked, turned into rectangles and cleared frame after frame gives each frame what a fresh set
// gives it: clearing leaves nothing of the frame before, counting alone gives the same number, and the
// rectangles go after what the list already holds.
TEST(RasterMicroTiles, ASetReusedFrameAfterFrameGivesWhatAFreshSetGives) {
    // Both marking modes are run, since whole-tile marking and conversion take other paths.
    for (const bool whole_tiles : {false, true}) {
        SCOPED_TRACE(whole_tiles);
        // reused lives across all 200 frames. layer takes every third mark and is merged in, so
        // the merge must give what marking reused directly would.
        TMicroTiles reused = tiles_of(700, 300), layer = tiles_of(700, 300);
        for (int frame = 0; frame < 200; ++frame) {
            TMicroTiles fresh = tiles_of(700, 300);
            const int marks = 1 + static_cast<int>(test::random_word() % 12);
            for (int i = 0; i < marks; ++i) {
                // coordinate gives -20..range-21, so marks may start up to 20 pixels outside the
                // set. Widths of coordinate(200) + 20 run 0..199 and heights 0..119, so some marks
                // have no area.
                const auto coordinate = [](unsigned range) { return static_cast<std::int32_t>(test::random_word() % range) - 20; };
                const std::int32_t x = coordinate(740), y = coordinate(340);
                const TRect r{x, y, x + coordinate(200) + 20, y + coordinate(120) + 20};
                TilesAddRect(i % 3 == 2 ? layer : reused, r, whole_tiles);
                TilesAddRect(fresh, r, whole_tiles);
            }
            TilesMerge(reused, layer, whole_tiles);
            // layer is cleared after each merge, so the next frame's merge carries only that
            // frame's marks.
            TilesFillUsed(layer, microtile_empty);
            TRectList list;
            // The pre-filled entry checks that TilesToRects appends after what the list holds and
            // counts only its own rectangles.
            list.Add({1, 2, 3, 4});
            const std::int32_t n = TilesToRects(reused, list, false, whole_tiles);
            ASSERT_EQ(list.Count(), n + 1);
            EXPECT_EQ(*list.Get(0), (TRect{1, 2, 3, 4}));
            list.Delete(0);
            std::vector<TRect> got;
            for (std::int32_t i = 0; i < list.Count(); ++i)
                got.push_back(*list.Get(i));
            ASSERT_EQ(got, rects_of(fresh, whole_tiles)) << "frame " << frame;
            TRectList untouched;
            // With true, the call only counts: the list must stay empty while the count matches n.
            EXPECT_EQ(TilesToRects(reused, untouched, true, whole_tiles), n);
            EXPECT_EQ(untouched.Count(), 0);
            TilesFillUsed(reused, microtile_empty);
            // After clearing the used box, no entry anywhere holds a change, so the used box took
            // in every marked tile.
            ASSERT_TRUE(marked(reused).empty());
        }
    }
}

// A caller may fill Tiles and BoundsUsedTiles itself: the rectangles come from the tiles' values over the
// whole grid, whatever the used box says, once the box is not empty.
TEST(RasterMicroTiles, SetsFilledDirectlyGiveTheRectanglesOfTheirTiles) {
    struct tile { std::int32_t x, y; TMicroTile value; };
    struct row {
        const char* name;
        TRect bounds;
        std::vector<tile> tiles;
        TRect used;
        std::vector<TRect> expected;
        bool whole_tiles = false;
        // An all-zero TRect stands for no clip in this table; it is replaced by BoundsRect below.
        TRect clip{}; // none: the set's BoundsRect
    };
    const TMicroTile full = microtile_full;
    // Worked examples. In the first row, tile 0 reaches its right edge, so a run starts at 8 and
    // goes over tiles 1 and 2 (same top 5 and bottom 20, both starting at 0) to 2 * 32 + 32 = 96;
    // tile 1 stopping at 10 doesn't end it. In "a run below", the row-0 run 36..84 ends at the
    // tile's bottom, and row 1 has the same left and right from top 0, so it extends to 32 + 10 =
    // 42. For 130 x 70, Rows is 3, so tiles written in row 3 are never read. In the wide set,
    // column 59 row 10 gives 1888 + 20 = 1908, cut at 1910.
    const row rows[] = {
        {"a run over tiles starting at their left edge", {0, 0, 128, 64},
         {{0, 0, TilePack(8, 5, 32, 20)}, {1, 0, TilePack(0, 5, 10, 20)}, {2, 0, TilePack(0, 5, 32, 20)}},
         {0, 0, 2, 0}, {{8, 5, 96, 20}}},
        {"a tile in a row outside the used box", {0, 0, 128, 64},
         {{1, 0, TilePack(2, 3, 10, 12)}, {3, 1, TilePack(4, 4, 12, 12)}}, {1, 0, 1, 0},
         {{34, 3, 42, 12}, {100, 36, 108, 44}}},
        {"a tile left of the used box's columns", {0, 0, 128, 64}, {{0, 1, TilePack(0, 0, 5, 5)}}, {3, 1, 4, 1},
         {{0, 32, 5, 37}}},
        {"every tile 0 under a non-empty used box", {0, 0, 128, 64}, {}, {0, 0, 4, 2}, {}},
        {"a set tile under an empty used box", {0, 0, 128, 64}, {{1, 1, full}}, {5, 3, 0, 0}, {}},
        {"a used box one column too narrow", {0, 0, 128, 64}, {{1, 1, full}}, {2, 0, 1, 0}, {}},
        {"a run goes on to the row's end past the used box", {0, 0, 128, 64},
         {{0, 1, full}, {1, 1, full}, {2, 1, full}, {3, 1, full}, {4, 1, full}}, {0, 1, 1, 1}, {{0, 32, 128, 64}}},
        {"a run below one of the same edges extends it", {0, 0, 128, 64},
         {{1, 0, TilePack(4, 16, 32, 32)}, {2, 0, TilePack(0, 16, 20, 32)}, {1, 1, TilePack(4, 0, 32, 10)},
          {2, 1, TilePack(0, 0, 20, 10)}},
         {1, 0, 2, 0}, {{36, 16, 84, 42}}},
        {"row Rows lies past the walk", {0, 0, 130, 70},
         {{4, 2, TilePack(0, 0, 2, 6)}, {0, 3, full}, {1, 3, full}}, {0, 0, 4, 3}, {{128, 64, 130, 70}}},
        {"clipped: an empty rectangle is left out", {0, 0, 128, 64},
         {{0, 0, TilePack(8, 5, 32, 20)}, {1, 0, TilePack(0, 5, 10, 20)}, {2, 0, TilePack(0, 5, 32, 20)},
          {0, 1, TilePack(2, 2, 20, 20)}},
         {0, 0, 2, 1}, {{40, 5, 96, 20}}, false, {40, 0, 128, 64}},
        {"whole tiles: a run over the row's following set tiles", {0, 0, 160, 64},
         {{0, 0, TilePack(1, 1, 2, 2)}, {1, 1, TilePack(3, 3, 5, 5)}, {2, 1, TilePack(0, 0, 1, 1)},
          {4, 1, TilePack(9, 9, 10, 10)}},
         {1, 1, 1, 1}, {{0, 0, 32, 32}, {32, 32, 96, 64}, {128, 32, 160, 64}}, true},
        // 60 x 34 tiles: runs across the scan's blocks, a run that ends with its row, the grid's last tile.
        {"a wide set", {0, 0, 1910, 1070},
         {{14, 0, TilePack(30, 0, 32, 8)}, {15, 0, TilePack(0, 0, 32, 8)}, {16, 0, TilePack(0, 0, 32, 8)},
          {17, 0, TilePack(0, 0, 3, 8)}, {59, 10, TilePack(20, 0, 32, 32)}, {0, 11, full},
          {59, 33, TilePack(0, 0, 4, 4)}},
         {14, 0, 14, 0}, {{478, 0, 547, 8}, {1908, 320, 1910, 352}, {0, 352, 32, 384}, {1888, 1056, 1892, 1060}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row's bounds start at the origin, so Right and Bottom serve as the size.
        TMicroTiles t = tiles_of(r.bounds.Right, r.bounds.Bottom);
        for (const tile& d : r.tiles)
            t.Tiles[static_cast<std::size_t>(d.y * t.Columns + d.x)] = d.value;
        t.BoundsUsedTiles = r.used;
        const TRect clip = r.clip == TRect{} ? t.BoundsRect : r.clip;
        TRectList list;
        const std::int32_t n = TilesToRects(t, list, clip, false, r.whole_tiles);
        std::vector<TRect> got;
        for (std::int32_t i = 0; i < list.Count(); ++i)
            got.push_back(*list.Get(i));
        EXPECT_EQ(got, r.expected);
        EXPECT_EQ(n, static_cast<std::int32_t>(r.expected.size()));
        TRectList untouched;
        // The count-only call must give the same number as the filling call.
        EXPECT_EQ(TilesToRects(t, untouched, clip, true, r.whole_tiles), n);
    }
}

// The forms differ only in how they find the next set tile: sets filled directly at every density, with
// runs across the forms' blocks and row ends, and tiles in the entries past the grid that neither may read.
TEST(RasterMicroTiles, EveryTilesToRectsFormAgrees) {
    // The SSE2 form can only run where the processor has it, so the test is skipped otherwise.
    if (!ProcessorFeatures.Contains(ciSSE2))
        GTEST_SKIP() << "no SSE2";
    // Form 0 is the portable one and form 1 the SSE2 one, both fetched from the registry by
    // function id.
    const auto portable = test::registered_form<tiles_to_rects_proc>(u"Raster_MicroTiles bindings", fid_tiles_to_rects, 0);
    const auto sse2 = test::registered_form<tiles_to_rects_proc>(u"Raster_MicroTiles bindings", fid_tiles_to_rects, 1);
    // Runs a form both filling and counting, checks that the two counts agree, and returns the
    // filled list for comparison.
    const auto rects_by = [](tiles_to_rects_proc form, const TMicroTiles& t, const TRect& clip, bool whole_tiles) {
        TRectList list;
        const std::int32_t n = form(t, list, clip, false, whole_tiles);
        TRectList none;
        EXPECT_EQ(form(t, none, clip, true, whole_tiles), n);
        std::vector<TRect> rects;
        for (std::int32_t i = 0; i < list.Count(); ++i)
            rects.push_back(*list.Get(i));
        return rects;
    };
    for (int round = 0; round < 400; ++round) {
        const auto pick = [](unsigned range) { return static_cast<std::int32_t>(test::random_word() % range); };
        // Sizes run 1..700 by 1..300, so grids range from a single tile to about 22 by 10.
        TMicroTiles t = tiles_of(1 + pick(700), 1 + pick(300));
        // 1 in 2 to 1 in 64 tiles set; runs of full tiles now and then.
        const unsigned sparse = 2u << pick(6);
        // The loop goes over all of Tiles, entries past the grid included, so a form that reads
        // them gives a different list.
        for (std::size_t i = 0; i < t.Tiles.size(); ++i)
            if (test::random_word() % sparse == 0)
                t.Tiles[i] = test::random_word() % 4 == 0 ? microtile_full : random_tile();
        // right is -1, 0 or 1. At -1, left 0 lies past right, so the used box is empty and both
        // forms must give nothing.
        t.BoundsUsedTiles = {0, 0, pick(3) - 1, t.Rows};
        // Every third round uses a random clip that may start inside the set and end past it.
        const TRect clip = round % 3 == 0 ? TRect{pick(100), pick(100), 100 + pick(700), 100 + pick(300)} : t.BoundsRect;
        for (const bool whole_tiles : {false, true}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", whole tiles " << whole_tiles);
            ASSERT_EQ(rects_by(sse2, t, clip, whole_tiles), rects_by(portable, t, clip, whole_tiles));
        }
    }
}

// Clearing fills the used box only: a tile a caller wrote beside it, in the box's rows, stays.
TEST(RasterMicroTiles, ClearingTheUsedTilesLeavesTheTilesBesideTheBox) {
    TMicroTiles t = tiles_of(160, 96);
    // In 160 x 96, the box 40..100 by 10..80 covers columns 1..3 and rows 0..2.
    TilesAddRect(t, {40, 10, 100, 80});
    t.Tiles[static_cast<std::size_t>(1 * t.Columns + 4)] = TilePack(1, 2, 3, 4); // right of the box, row 1
    t.Tiles[static_cast<std::size_t>(2 * t.Columns + 0)] = TilePack(5, 6, 7, 8); // left of it, row 2
    TilesFillUsed(t, microtile_empty);
    // Both hand-written tiles lie outside the box's columns, so clearing the used box leaves
    // exactly them.
    EXPECT_EQ(marked(t), (std::set<std::pair<int, int>>{{4, 1}, {0, 2}}));
    EXPECT_EQ(at(t, 4, 1), TilePack(1, 2, 3, 4));
    EXPECT_EQ(at(t, 0, 2), TilePack(5, 6, 7, 8));
}

TEST(RasterMicroTiles, FullSetGivesTheWholeArea) {
    TMicroTiles t = tiles_of(100, 50);
    // TilesFill writes every entry but leaves the used box, which is set by hand below.
    TilesFill(t, microtile_full);
    t.BoundsUsedTiles = {0, 0, t.Columns, t.Rows};
    // The tiles past x = 100 and y = 50 are full too, yet one rectangle of the set's area comes
    // back in both modes.
    EXPECT_EQ(rects_of(t), (std::vector<TRect>{{0, 0, 100, 50}}));
    EXPECT_EQ(rects_of(t, true), (std::vector<TRect>{{0, 0, 100, 50}}));
}

TEST(RasterMicroTiles, WholeTileMarkingStaysInItsRow) {
    TMicroTiles t = tiles_of(128, 64);
    // Whole-tile marking turns 10..20 into all of tile (0, 0).
    TilesAddRect(t, {10, 10, 20, 20}, true);
    EXPECT_EQ(rects_of(t, true), (std::vector<TRect>{{0, 0, 32, 32}}));
    TilesFillUsed(t, microtile_empty);
    // Past the right edge: column Columns shares its slot with the next row's first tile.
    TilesAddRect(t, {100, 0, 500, 10}, true);
    EXPECT_EQ(at(t, 0, 1), microtile_empty);
    // 100..500 starts in column 3, and 96..128 is all that comes back.
    EXPECT_EQ(rects_of(t, true), (std::vector<TRect>{{96, 0, 128, 32}}));
}

TEST(RasterMicroTiles, ZeroWidthMergeChangesNothing) {
    // left and right are both 0, so the box has no width.
    const TMicroTile zero_width = TilePack(0, 0, 0, 10);
    const TMicroTile tiles[] = {microtile_empty, microtile_full, TilePack(3, 4, 10, 12), TilePack(0, 0, 1, 1)};
    for (int form = 0; form < 2; ++form) {
        // Form 0 is portable. Form 1 needs EMMX and is skipped where the processor lacks it.
        if (form == 1 && !ProcessorFeatures.Contains(ciEMMX))
            continue;
        const auto merge = test::registered_form<tile_merge_proc>(u"Raster_MicroTiles bindings", FID_TILEMERGE, form);
        for (const TMicroTile tile : tiles) {
            TMicroTile d = tile;
            merge(d, zero_width);
            // Merging a box with no width must leave every tile as it was, the empty one included.
            EXPECT_EQ(d, tile) << form;
        }
    }
    TMicroTiles dst = tiles_of(64, 64), src = tiles_of(64, 64);
    TilesAddRect(dst, {3, 3, 9, 9});
    const std::vector<TMicroTile> before = dst.Tiles;
    // A mark with no width, merged at set level, must leave dst's tiles as they were.
    TilesAddRect(src, {5, 5, 5, 30});
    TilesMerge(dst, src, false);
    EXPECT_EQ(dst.Tiles, before);
}

TEST(RasterMicroTiles, EveryMergeFormAgrees) {
    // Only form 1 is run; the portable functions give the expected values.
    for (int form = 1; form < 2; ++form) {
        if (!ProcessorFeatures.Contains(ciEMMX))
            GTEST_SKIP() << "no EMMX";
        const auto merge = test::registered_form<tile_merge_proc>(u"Raster_MicroTiles bindings", FID_TILEMERGE, form);
        const auto row = test::registered_form<tiles_merge_row_proc>(u"Raster_MicroTiles bindings", FID_TILESMERGE, form);
        // Pairs come from random_tile, so empty, full and no-width tiles meet valid boxes.
        for (int i = 0; i < 20000; ++i) {
            const TMicroTile d = random_tile(), s = random_tile();
            TMicroTile expected = d, got = d;
            tile_merge_portable(expected, s);
            merge(got, s);
            ASSERT_EQ(got, expected) << std::hex << d << " " << s;
        }
        // Counts cover none, one, each side of 16, and 61, the column count of a 1920-wide set.
        for (const std::int32_t count : {0, 1, 15, 16, 17, 61}) {
            // Each vector holds one entry more than count, and that entry is compared as well.
            std::vector<TMicroTile> src(static_cast<std::size_t>(count) + 1), dst(src.size());
            for (std::size_t i = 0; i < src.size(); ++i) {
                src[i] = random_tile();
                dst[i] = random_tile();
            }
            std::vector<TMicroTile> expected = dst;
            tiles_merge_row_portable(expected.data(), src.data(), count);
            row(dst.data(), src.data(), count);
            EXPECT_EQ(dst, expected) << count;
        }
    }
}

TEST(RasterMicroTiles, MergeAndAssignCarryTilesAndUsedBox) {
    TMicroTiles a = tiles_of(128, 64), b = tiles_of(128, 64);
    TilesAddRect(a, {2, 2, 10, 10});
    TilesAddRect(b, {70, 40, 80, 50});
    TilesAddRect(b, {5, 5, 20, 20});
    TilesMerge(a, b, false);
    // a's tile (0, 0) and b's tiles (0, 0) and (2, 1) give a used box of columns 0..2 and rows
    // 0..1.
    EXPECT_EQ(a.BoundsUsedTiles, (TRect{0, 0, 2, 1}));
    // The two boxes in tile (0, 0) merge to their union, 2..20.
    EXPECT_EQ(rects_of(a), (std::vector<TRect>{{2, 2, 20, 20}, {70, 40, 80, 50}}));

    TMicroTiles rounded = tiles_of(128, 64);
    // A merge with whole tiles set makes b's tile (2, 1) full, not its box.
    TilesMerge(rounded, b, true);
    EXPECT_EQ(at(rounded, 2, 1), microtile_full);

    TMicroTiles copy;
    TilesInit(copy);
    // TilesAssign carries the count, every tile value and the used box.
    TilesAssign(copy, b);
    EXPECT_EQ(copy.Count, b.Count);
    EXPECT_EQ(copy.Tiles, b.Tiles);
    EXPECT_EQ(copy.BoundsUsedTiles, b.BoundsUsedTiles);
    // Assigning an empty set clears what the copy held.
    TilesAssign(copy, tiles_of(128, 64));
    EXPECT_TRUE(rects_of(copy).empty());
    EXPECT_EQ(marked(copy).size(), 0u);

    // After TilesFree, Count is 0, and marking, merging and converting do nothing; converting
    // returns 0.
    TilesFree(copy);
    EXPECT_EQ(copy.Count, 0);
    TilesAddRect(copy, {0, 0, 10, 10}); // nothing to write into
    TilesMerge(copy, b, false);
    TRectList none;
    EXPECT_EQ(TilesToRects(copy, none), 0);
}

TEST(RasterMicroTiles, LineMarksTilesAlongTheLineOnly) {
    TMicroTiles t = tiles_of(1024, 1024);
    // The line runs from (10, 20) to (1000, 610) with width 1.
    TilesAddLine(t, 10, 20, 1000, 610, 1);
    const auto tiles = marked(t);
    // Every tile the line passes through is marked ...
    for (double s = 0; s <= 1; s += 0.001) {
        const double x = 10 + s * 990, y = 20 + s * 590;
        EXPECT_TRUE(tiles.contains({static_cast<int>(x) / 32, static_cast<int>(y) / 32})) << x << "," << y;
    }
    // ... and every marked tile lies within a tile and the width of it (the last step may run one tile on).
    for (const auto& [cx, cy] : tiles) {
        // best is the distance from the tile's square to the nearest sample of the line, extended
        // 4% past each end.
        double best = 1e9;
        for (double s = -0.04; s <= 1.04; s += 0.001) {
            const double x = 10 + s * 990, y = 20 + s * 590;
            const double dx = std::max({cx * 32.0 - x, 0.0, x - (cx * 32.0 + 32)});
            const double dy = std::max({cy * 32.0 - y, 0.0, y - (cy * 32.0 + 32)});
            best = std::min(best, std::hypot(dx, dy));
        }
        EXPECT_LE(best, 40.0) << cx << "," << cy;
    }
    EXPECT_LT(tiles.size(), 120u); // the bounding box holds 31 x 19 = 589 tiles
    // Tile (31, 0) at the top right and tile (0, 18) at the bottom left lie far from the line.
    EXPECT_FALSE(tiles.contains({31, 0}));
    EXPECT_FALSE(tiles.contains({0, 18}));
}

TEST(RasterMicroTiles, LineFarOutsideThe16BitRangeIsClippedNotWrapped) {
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    struct row { const char* name; std::int32_t x1, y1, x2, y2, width; std::set<std::pair<int, int>> expected_in; bool none; };
    const row rows[] = {
        {"diagonal through the set from far away", -100000, -100000, 100000, 100000, 0, {{0, 0}, {3, 3}, {7, 7}}, false},
        {"ends of the Integer range", lo, lo, hi, hi, 0, {{0, 0}, {7, 7}}, false},
        {"past 32767 only", 40000, 40000, 50000, 60000, 2, {}, true},
        {"far away and wide", -1000000, 5000000, 1000000, 5000001, 1 << 23, {}, false},
        {"horizontal at the range's end", lo, 10, hi, 10, 1, {{0, 0}, {7, 0}}, false},
    };
    // none means nothing may be marked. Tiles in expected_in must be marked, and every rectangle
    // must stay within the 256 x 256 area.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        TMicroTiles t = tiles_of(256, 256);
        TilesAddLine(t, r.x1, r.y1, r.x2, r.y2, r.width);
        const auto tiles = marked(t);
        if (r.none) {
            EXPECT_TRUE(tiles.empty());
        }
        for (const auto& tile : r.expected_in)
            EXPECT_TRUE(tiles.contains(tile)) << tile.first << "," << tile.second;
        for (const TRect& rect : rects_of(t)) {
            EXPECT_GE(rect.Left, 0);
            EXPECT_LE(rect.Right, 256);
            EXPECT_GE(rect.Top, 0);
            EXPECT_LE(rect.Bottom, 256);
        }
    }
    // The diagonal marks only tiles next to it.
    TMicroTiles t = tiles_of(256, 256);
    // The diagonal from the set's far corners passes through tiles (n, n), so only tiles at most
    // one column off it may be marked.
    TilesAddLine(t, -100000, -100000, 100000, 100000, 0);
    for (const auto& [x, y] : marked(t))
        EXPECT_LE(std::abs(x - y), 1) << x << "," << y;
}

// --- The optimiser

namespace {

// A layer that fills its rectangle of the buffer.
struct box_layer : TCustomLayer {
    using TCustomLayer::TCustomLayer;
    // Paint fills box with FillRectS, so a layer's drawn area is exactly this rectangle.
    TRect box{};
    void Paint(TBitmap32* buffer) override { buffer->FillRectS(box, clWhite32); }
};
// The class record names the layer and its creator; layers.Add builds a box_layer from it.
const layer_class box_layer_class{{u"box_layer"}, &create_layer<box_layer>};

struct optimizer_fixture : ::testing::Test {
    // buffer and rects are declared before optimizer, so they are constructed before Create
    // receives their addresses and destroyed after the optimiser.
    TBitmap32 buffer;
    TRectList rects;
    std::unique_ptr<TCustomRepaintOptimizer> optimizer{
        micro_tiles_repaint_optimizer_class.Create(&buffer, &rects)};
    // The collection has no owner.
    TLayerCollection layers{nullptr};

    optimizer_fixture() { buffer.SetSize(128, 64); }

    // Routes the buffer's drawing to the optimiser, as the paint box's optimising mode does.
    void report_drawing() {
        // Each change the buffer reports goes to AreaUpdateHandler with its sender, area and info.
        buffer.OnAreaChanged = [this](TObject* s, const TRect& a, std::uint32_t i) {
            optimizer->AreaUpdateHandler(s, a, i);
        };
    }
    // The list is cleared first, so each call returns only what PerformOptimization just produced.
    std::vector<TRect> optimize() {
        rects.Clear();
        optimizer->PerformOptimization();
        std::vector<TRect> v;
        for (std::int32_t i = 0; i < rects.Count(); ++i)
            v.push_back(*rects.Get(i));
        return v;
    }
    // The layer is created through the collection, which owns it; only its box is set here.
    box_layer* add_box(const TRect& r) {
        auto* layer = static_cast<box_layer*>(layers.Add(&box_layer_class));
        layer->box = r;
        return layer;
    }
};

} // namespace

TEST_F(optimizer_fixture, EnablingOrResetGivesTheWholeBufferOnce) {
    // A new optimiser starts disabled.
    EXPECT_FALSE(optimizer->Enabled());
    optimizer->SetEnabled(true);
    EXPECT_TRUE(optimizer->UpdatesAvailable());
    EXPECT_EQ(optimize(), (std::vector<TRect>{{0, 0, 128, 64}}));
    // The whole buffer is given once; a second pass with nothing new gives no rectangle.
    EXPECT_EQ(optimize(), std::vector<TRect>{});
    optimizer->Reset();
    EXPECT_EQ(optimize(), (std::vector<TRect>{{0, 0, 128, 64}}));
    // A resize asks for the whole new size, here 100 x 50.
    optimizer->BufferResizedHandler(100, 50);
    EXPECT_EQ(optimize(), (std::vector<TRect>{{0, 0, 100, 50}}));
}

TEST_F(optimizer_fixture, DrawingReachesTheListAsItsRectangles) {
    optimizer->SetEnabled(true);
    // This first pass takes the whole-buffer rectangle that enabling queued.
    optimize();
    report_drawing();
    buffer.FillRectS(40, 5, 100, 20, clRed32);
    EXPECT_EQ(optimize(), (std::vector<TRect>{{40, 5, 100, 20}}));
    // A line is reported as a line: the tiles along it, not its bounding box.
    buffer.SetSize(1024, 1024);
    // The resize is reported by hand, and the pass after it takes the whole new buffer.
    optimizer->BufferResizedHandler(1024, 1024);
    optimize();
    buffer.LineS(0, 0, 1000, 1000, clRed32);
    std::int64_t area = 0;
    for (const TRect& r : optimize()) {
        area += std::int64_t{r.Right - r.Left} * (r.Bottom - r.Top);
        // Each rectangle's centre lies within 64 pixels, two tiles, of the diagonal.
        EXPECT_LE(std::abs((r.Left + r.Right) / 2 - (r.Top + r.Bottom) / 2), 64);
    }
    // The total must stay under 125,000 pixels, an eighth of the line's square bounding box.
    EXPECT_LT(area, 1000 * 1000 / 8);
    // Disabled, the optimiser forgets what it had.
    buffer.FillRectS(0, 0, 10, 10, clRed32);
    optimizer->SetEnabled(false);
    // Disabling drops the pending fill, so nothing is left to paint.
    EXPECT_FALSE(optimizer->UpdatesAvailable());
}

TEST_F(optimizer_fixture, LayersRepaintTheirOldAndNewAreas) {
    // The collection is registered before layers are added, so their adds, changes and deletes
    // reach the optimiser.
    optimizer->RegisterLayerCollection(&layers);
    box_layer* a = add_box({10, 10, 20, 20});
    add_box({70, 40, 80, 50});
    optimizer->SetEnabled(true);
    EXPECT_EQ(optimize(), (std::vector<TRect>{{0, 0, 128, 64}}));
    EXPECT_EQ(optimize(), std::vector<TRect>{});

    a->box = {40, 10, 50, 20};
    // Changed marks the layer invalid until the next optimisation measures it again.
    a->Changed();
    EXPECT_TRUE(a->GetInvalidMark());
    // The moved layer gives both its old area and its new one.
    EXPECT_EQ(optimize(), (std::vector<TRect>{{10, 10, 20, 20}, {40, 10, 50, 20}}));
    EXPECT_FALSE(a->GetInvalidMark());

    // A deleted layer's last measured area is repainted.
    layers.Delete(1);
    // The deleted layer's area is pending at once, before any pass.
    EXPECT_TRUE(optimizer->UpdatesAvailable());
    EXPECT_EQ(optimize(), (std::vector<TRect>{{70, 40, 80, 50}}));

    layers.Clear();
    // Clear repaints the last area of the remaining layer, a.
    EXPECT_EQ(optimize(), (std::vector<TRect>{{40, 10, 50, 20}}));

    optimizer->UnregisterLayerCollection(&layers);
    // Unregistering removes the handler the optimiser put on the collection.
    EXPECT_FALSE(layers.OnListNotify);
}

TEST_F(optimizer_fixture, DeletingALayerWhileDisabledRaisesNothing) {
    optimizer->RegisterLayerCollection(&layers);
    add_box({1, 1, 5, 5});
    add_box({6, 6, 9, 9});
    // Deleting while disabled must raise nothing; enabling then gives only the whole buffer.
    layers.Delete(0);
    optimizer->SetEnabled(true);
    EXPECT_EQ(optimize(), (std::vector<TRect>{{0, 0, 128, 64}}));
}

TEST(RasterRepaintOpt, GrowAreaMirrorsReversedRectanglesAndSaturates) {
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    struct row { TRect area; std::int32_t dx, dy; TRect grown; };
    // GrowArea moves each side outward by dx and dy. On a reversed rectangle, left and top grow
    // up, and right and bottom grow down.
    const row rows[] = {
        {{10, 10, 20, 20}, 2, 3, {8, 7, 22, 23}},
        {{20, 20, 10, 10}, 2, 3, {22, 23, 8, 7}},
        {{0, 0, hi - 1, 5}, 4, 0, {-4, 0, hi, 5}},
    };
    for (const row& r : rows) {
        TRect a = r.area;
        // In the third row, hi - 1 + 4 would overflow; it stops at hi.
        GrowArea(a, r.dx, r.dy);
        EXPECT_EQ(a, r.grown);
    }
}
