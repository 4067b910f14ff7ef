/*
 * Tracks the parts of a buffer that need repainting as a grid of micro tiles, each packing one
 * sub-rectangle of its tile into four bytes, and turns that grid into rectangle lists. Rectangles
 * and lines go into a TMicroTiles set through TilesAddRect and TilesAddLine, which also grow the
 * set's used-tiles box; fills, merges, copies and TilesToRects then walk that box rather than the
 * whole grid. TMicroTilesRepaintOptimizer keeps, per layer in a TMicroTilesMap, the tiles the
 * layer covered when it was last measured. When a layer reports a change, the optimizer measures
 * it again, merges its old and new coverage into the invalid tiles, and PerformOptimization turns
 * those tiles and the forced-invalid tiles into the rectangles to repaint. Tile merging and the
 * conversion to rectangles go through function pointers that Raster_MicroTiles_startup rebinds to
 * MMX or SSE2 forms, and an adaptive mode times each buffer paint to raise or lower a performance
 * level that rounds coverage to whole tiles.
 */
#include "graphics/Raster_MicroTiles.h"

#include "framework/Handles.h"
#include "graphics/Raster_Bindings.h"
#include "graphics/Raster_LowLevel.h"
#include "graphics/Raster_Math.h"

#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace kq {

// All three pointers start on the portable forms, so calls work before Raster_MicroTiles_startup
// rebinds them through the registry.
tile_merge_proc TileMerge = tile_merge_portable;
tiles_merge_row_proc TilesMergeRow = tiles_merge_row_portable;
tiles_to_rects_proc tiles_to_rects_bound = tiles_to_rects_portable;

namespace {

// An inverted box (Left = Columns, Right = 0) marks no tile as used. The first min/max with an
// added tile replaces it outright, and its negative width makes tiles_to_rects return 0.
constexpr TRect no_used_tiles(const TMicroTiles& t) {
    return {t.Columns, t.Rows, 0, 0};
}

// True only when the packed sub-rectangle has both width and height. A tile such as TilePack(0, 5,
// 0, 9) covers nothing, and the merges skip it.
bool carries_area(TMicroTile t) {
    return tile_left(t) != tile_right(t) && tile_top(t) != tile_bottom(t);
}

// ClampToRange, inlined for the walk over a frame's tiles.
inline std::int32_t clamp_inline(std::int32_t v, std::int32_t min, std::int32_t max) {
    v = v < min ? min : v;
    return v > max ? max : v;
}

// Row-major index with stride Columns. Both values are widened to size_t before multiplying, so
// large grids cannot overflow int32.
std::size_t slot_of(const TMicroTiles& t, std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(t.Columns) + static_cast<std::size_t>(x);
}

TMicroTile& tile_at(TMicroTiles& t, std::int32_t x, std::int32_t y) {
    return t.Tiles[slot_of(t, x, y)];
}

} // namespace

// --- Merging

void tile_merge_portable(TMicroTile& dst, TMicroTile src) {
    // A full destination, or a source that covers nothing, leaves dst as it is. An empty dst or a
    // full src takes src whole. Otherwise dst becomes the bounding box of both: dst (2,3,10,12)
    // and src (5,0,20,8) give (2,0,20,12).
    if (dst == microtile_full || src == microtile_empty || !carries_area(src))
        return;
    if (dst == microtile_empty || src == microtile_full) {
        dst = src;
        return;
    }
    dst = TilePack(static_cast<std::uint32_t>(std::min(tile_left(dst), tile_left(src))),
                   static_cast<std::uint32_t>(std::min(tile_top(dst), tile_top(src))),
                   static_cast<std::uint32_t>(std::max(tile_right(dst), tile_right(src))),
                   static_cast<std::uint32_t>(std::max(tile_bottom(dst), tile_bottom(src))));
}

namespace {

// Left and Top are the two high bytes (smaller wins), Right and Bottom the two low ones (larger wins).
inline TMicroTile merge_bytes(TMicroTile dst, TMicroTile src) {
    const __m64 d = _mm_cvtsi32_si64(static_cast<int>(dst));
    const __m64 s = _mm_cvtsi32_si64(static_cast<int>(src));
    const __m64 high = _mm_cvtsi32_si64(static_cast<int>(0xFFFF0000u));
    // _mm_min_pu8 and _mm_max_pu8 work byte by byte, and the 0xFFFF0000 mask takes the minimum for
    // Left and Top and the maximum for Right and Bottom. That gives the same union
    // tile_merge_portable builds, with no branches.
    const __m64 merged = _mm_or_si64(_mm_and_si64(high, _mm_min_pu8(d, s)), _mm_andnot_si64(high, _mm_max_pu8(d, s)));
    return static_cast<TMicroTile>(_mm_cvtsi64_si32(merged));
}

// Leaves the MMX state set, so each caller must issue _mm_empty afterwards. tile_merge_emmx does
// this per tile and tiles_merge_row_emmx once per row.
inline void merge_one_emmx(TMicroTile& dst, TMicroTile src) {
    if (dst == microtile_full || src == microtile_empty || !carries_area(src))
        return;
    if (dst == microtile_empty || src == microtile_full) {
        dst = src;
        return;
    }
    dst = merge_bytes(dst, src);
}

} // namespace

void tile_merge_emmx(TMicroTile& dst, TMicroTile src) {
    merge_one_emmx(dst, src);
    // _mm_empty clears the MMX state that the MMX registers share with x87 floating point, so
    // later float code works.
    _mm_empty();
}

void tiles_merge_row_portable(TMicroTile* dst, const TMicroTile* src, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        tile_merge_portable(dst[i], src[i]);
}

void tiles_merge_row_emmx(TMicroTile* dst, const TMicroTile* src, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        merge_one_emmx(dst[i], src[i]);
    // One _mm_empty for the whole row instead of one per tile.
    _mm_empty();
}

// --- Tile sets

void TilesInit(TMicroTiles& Tiles) {
    Tiles = TMicroTiles{};
}

void TilesFree(TMicroTiles& Tiles) {
    // Swapping with an empty vector releases the capacity, which clear or resize would keep.
    std::vector<TMicroTile>().swap(Tiles.Tiles);
    std::vector<tile_run>().swap(Tiles.FRuns);
    Tiles.Count = 0; // a set without an array has no tiles to write
}

void TilesResize(TMicroTiles& Tiles, const TRect& DstRect) {
    Tiles.BoundsRect = DstRect;
    // Columns and Rows reach one tile past the area. A 100 by 50 area with 32-pixel tiles (shift
    // 5) gives 4 columns and 2 rows.
    Tiles.Columns = ((DstRect.Right - DstRect.Left) >> microtile_shift) + 1;
    Tiles.Rows = ((DstRect.Bottom - DstRect.Top) >> microtile_shift) + 1;
    // The array adds one more column and row, so that 4 by 2 grid holds 15 tiles. The slot of
    // (Columns, Rows), Columns*(Rows+1), still lies inside Count, so the used box may reach column
    // Columns and row Rows, as TilesAddRect and Reset let it.
    Tiles.Count = (Tiles.Columns + 1) * (Tiles.Rows + 1);
    Tiles.Tiles.resize(static_cast<std::size_t>(Tiles.Count));
    // Above and below: a row's runs are at most its columns.
    Tiles.FRuns.resize(2 * static_cast<std::size_t>(Tiles.Columns));
    // A resized set starts empty with no used box; any coverage must be added again.
    TilesFill(Tiles, microtile_empty);
}

void TilesFill(TMicroTiles& Tiles, TMicroTile Value) {
    // Fills all Count tiles, including the extra column and row, and forgets the used box.
    Tiles.BoundsUsedTiles = no_used_tiles(Tiles);
    FillDwords(Tiles.Tiles.data(), Tiles.Count, Value);
}

void TilesFillUsed(TMicroTiles& Tiles, TMicroTile Value) {
    const TRect& used = Tiles.BoundsUsedTiles;
    // The used box is clamped to the grid; up to column Columns and row Rows still lies inside
    // Count. An inverted box (left > right) writes nothing.
    if (Tiles.Count != 0) {
        const std::int32_t right = std::min(used.Right, Tiles.Columns), bottom = std::min(used.Bottom, Tiles.Rows);
        const std::int32_t left = std::max(used.Left, 0), top = std::max(used.Top, 0);
        // Only the box: a tile a caller wrote beside it, in the box's rows, stays.
        if (left <= right)
            for (std::int32_t y = top; y <= bottom; ++y)
                std::fill_n(&Tiles.Tiles[slot_of(Tiles, left, y)], right - left + 1, Value);
    }
    // Resets the box so that the next add starts a fresh one.
    Tiles.BoundsUsedTiles = no_used_tiles(Tiles);
}

void TilesAssign(TMicroTiles& Dst, const TMicroTiles& Src) {
    // Dst's used tiles are emptied first, so only Src's used box survives the copy. Tiles that
    // resize adds are value-initialised, which is microtile_empty (0).
    if (Dst.Count != 0)
        TilesFillUsed(Dst, microtile_empty);
    Dst.BoundsRect = Src.BoundsRect;
    Dst.Columns = Src.Columns;
    Dst.Rows = Src.Rows;
    Dst.BoundsUsedTiles = Src.BoundsUsedTiles;
    Dst.Tiles.resize(static_cast<std::size_t>(Src.Count));
    Dst.FRuns.resize(Src.FRuns.size());
    Dst.Count = Src.Count;
    const TRect& used = Src.BoundsUsedTiles;
    // Copies only Src's used box, row by row and clamped to its grid. One index serves both sets
    // because Dst now has Src's geometry.
    for (std::int32_t y = std::max(used.Top, 0); y <= std::min(used.Bottom, Src.Rows); ++y) {
        const std::int32_t left = std::max(used.Left, 0), right = std::min(used.Right, Src.Columns);
        if (right < left)
            continue;
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(Src.Columns) +
                                  static_cast<std::size_t>(left);
        std::copy_n(Src.Tiles.begin() + static_cast<std::ptrdiff_t>(start), right - left + 1,
                    Dst.Tiles.begin() + static_cast<std::ptrdiff_t>(start));
    }
}

void TilesMerge(TMicroTiles& Dst, const TMicroTiles& Src, bool RoundToWholeTiles) {
    // A destination without tiles (or of another geometry) is never written outside its own grid.
    if (Src.Count == 0 || Dst.Count == 0)
        return;
    // Only Src's used box is walked: left is clamped at 0, right and bottom to both grids, so the
    // smaller grid limits the walk.
    const TRect& used = Src.BoundsUsedTiles;
    const std::int32_t left = std::max(used.Left, 0);
    const std::int32_t right = std::min({used.Right, Src.Columns, Dst.Columns});
    const std::int32_t bottom = std::min({used.Bottom, Src.Rows, Dst.Rows});
    // The left <= right test makes an inverted box run no rows.
    for (std::int32_t y = std::max(used.Top, 0); y <= bottom && left <= right; ++y) {
        // Each side is indexed with its own column stride.
        const TMicroTile* src = &Src.Tiles[static_cast<std::size_t>(y) * static_cast<std::size_t>(Src.Columns) +
                                           static_cast<std::size_t>(left)];
        TMicroTile* dst = &tile_at(Dst, left, y);
        // In rounding mode, any source tile that has area turns the destination tile full; a 2 by
        // 2 pixel mark repaints its whole tile.
        if (RoundToWholeTiles) {
            for (std::int32_t i = 0; i <= right - left; ++i)
                if (dst[i] != microtile_full && src[i] != microtile_empty && carries_area(src[i]))
                    dst[i] = microtile_full;
        } else {
            TilesMergeRow(dst, src, right - left + 1);
        }
    }
    // Dst's box grows by Src's whole used box, unclamped.
    TRect& box = Dst.BoundsUsedTiles;
    box = {std::min(box.Left, used.Left), std::min(box.Top, used.Top), std::max(box.Right, used.Right),
           std::max(box.Bottom, used.Bottom)};
}

void TilesAddRect(TMicroTiles& Tiles, TRect Rect, bool RoundToWholeTiles) {
    if (Tiles.Count == 0)
        return;
    // SortPair orders the corners, so a reversed rectangle adds the same tiles.
    SortPair(Rect.Left, Rect.Right);
    SortPair(Rect.Top, Rect.Bottom);
    const std::int32_t left = std::max(Rect.Left, 0), top = std::max(Rect.Top, 0);
    // Right and bottom are capped at the grid's pixel extent in 64 bits before narrowing, so huge
    // coordinates cannot overflow.
    const std::int32_t right = saturate(std::min<std::int64_t>(Rect.Right, std::int64_t{Tiles.Columns} * microtile_size));
    const std::int32_t bottom = saturate(std::min<std::int64_t>(Rect.Bottom, std::int64_t{Tiles.Rows} * microtile_size));
    if (left > right || top > bottom)
        return;

    // ex or ey equals Columns or Rows when the rectangle reaches the extent. Like any right or
    // bottom lying on a tile boundary, that last tile then gets an offset of 0 and no area in the
    // partial path.
    const std::int32_t sx = left >> microtile_shift, sy = top >> microtile_shift;
    const std::int32_t ex = right >> microtile_shift, ey = bottom >> microtile_shift;

    if (RoundToWholeTiles) {
        // Column Columns lies past the area; with the row stride it would be the next row's first tile.
        const std::int32_t last = std::min(ex, Tiles.Columns - 1);
        for (std::int32_t y = sy; y <= ey && sx <= last; ++y)
            std::fill_n(&tile_at(Tiles, sx, y), last - sx + 1, microtile_full);
    } else {
        // Offsets inside the tile, 0 to 31. The code uses 32 for a tile's far edge.
        const auto ml = static_cast<std::uint32_t>(left & 31), mt = static_cast<std::uint32_t>(top & 31);
        const auto mr = static_cast<std::uint32_t>(right & 31), mb = static_cast<std::uint32_t>(bottom & 31);
        // An empty or full tile takes the same result the bound merge would give, without the call.
        const auto merge = [&](std::int32_t x, std::int32_t y, TMicroTile t) {
            TMicroTile& d = tile_at(Tiles, x, y);
            if (d == microtile_empty) {
                if (carries_area(t))
                    d = t;
            } else if (d != microtile_full) {
                TileMerge(d, t);
            }
        };
        // The first and last tile of a row or column keep the partial offsets; tiles between them
        // span from edge 0 to edge 32.
        if (sx == ex && sy == ey) {
            merge(sx, sy, TilePack(ml, mt, mr, mb));
        } else if (sx == ex) {
            merge(sx, sy, TilePack(ml, mt, mr, 32));
            for (std::int32_t y = sy + 1; y < ey; ++y)
                merge(sx, y, TilePack(ml, 0, mr, 32));
            merge(sx, ey, TilePack(ml, 0, mr, mb));
        } else if (sy == ey) {
            merge(sx, sy, TilePack(ml, mt, 32, mb));
            for (std::int32_t x = sx + 1; x < ex; ++x)
                merge(x, sy, TilePack(0, mt, 32, mb));
            merge(ex, sy, TilePack(0, mt, mr, mb));
        } else {
            // For (10,5)-(70,40): sx 0, ex 2, sy 0, ey 1; ml 10, mt 5, mr 6, mb 8. The top row
            // gets (10,5,32,32), (0,5,32,32), (0,5,6,32) and the bottom row gets (10,0,32,8),
            // (0,0,32,8), (0,0,6,8).
            merge(sx, sy, TilePack(ml, mt, 32, 32));
            for (std::int32_t x = sx + 1; x < ex; ++x)
                merge(x, sy, TilePack(0, mt, 32, 32));
            merge(ex, sy, TilePack(0, mt, mr, 32));
            for (std::int32_t y = sy + 1; y < ey; ++y) {
                merge(sx, y, TilePack(ml, 0, 32, 32));
                // Inner tiles of the middle rows are set full directly, because merging into a
                // full tile would change nothing.
                if (ex - sx > 1)
                    std::fill_n(&tile_at(Tiles, sx + 1, y), ex - sx - 1, microtile_full);
                merge(ex, y, TilePack(0, 0, mr, 32));
            }
            merge(sx, ey, TilePack(ml, 0, 32, mb));
            for (std::int32_t x = sx + 1; x < ex; ++x)
                merge(x, ey, TilePack(0, 0, 32, mb));
            merge(ex, ey, TilePack(0, 0, mr, mb));
        }
    }

    TRect& box = Tiles.BoundsUsedTiles;
    // The box grows by the whole tile range, including an ex or ey tile that received no area.
    box = {std::min(box.Left, sx), std::min(box.Top, sy), std::max(box.Right, ex), std::max(box.Bottom, ey)};
}

namespace {

void add_grown_rect(TMicroTiles& tiles, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                    std::int64_t grow, bool round) {
    // saturate narrows the 64-bit coordinates into int32 range before the rectangle is grown and
    // added.
    TRect r{saturate(x1), saturate(y1), saturate(x2), saturate(y2)};
    GrowArea(r, saturate(grow), saturate(grow));
    TilesAddRect(tiles, r, round);
}

// Cuts the segment to the box; false when nothing of it lies inside.
bool clip_segment(std::int64_t& x1, std::int64_t& y1, std::int64_t& x2, std::int64_t& y2, std::int64_t low_x,
                  std::int64_t low_y, std::int64_t high_x, std::int64_t high_y) {
    // A segment already inside keeps its exact integer ends, with no rounding.
    const bool inside = x1 >= low_x && x1 <= high_x && y1 >= low_y && y1 <= high_y && x2 >= low_x && x2 <= high_x &&
                        y2 >= low_y && y2 <= high_y;
    if (inside)
        return true;
    // The segment is taken as start + t*(dx, dy) for t from 0 to 1. Each box side bounds t: p < 0
    // raises t0, p > 0 lowers t1, and p == 0 (parallel to that side) rejects the segment only when
    // its start lies outside the side.
    const double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(x1 - low_x), static_cast<double>(high_x - x1),
                         static_cast<double>(y1 - low_y), static_cast<double>(high_y - y1)};
    double t0 = 0, t1 = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // When the bounds cross, the segment misses the box.
    if (t0 > t1)
        return false;
    const double ox = static_cast<double>(x1), oy = static_cast<double>(y1);
    // The new ends are rounded to the nearest pixel from the original start point.
    x1 = static_cast<std::int64_t>(std::llround(ox + t0 * dx));
    y1 = static_cast<std::int64_t>(std::llround(oy + t0 * dy));
    x2 = static_cast<std::int64_t>(std::llround(ox + t1 * dx));
    y2 = static_cast<std::int64_t>(std::llround(oy + t1 * dy));
    return true;
}

} // namespace

void TilesAddLine(TMicroTiles& Tiles, std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2,
                  std::int32_t LineWidth, bool RoundToWholeTiles) {
    if (Tiles.Count == 0)
        return;
    // A width beyond any buffer is capped, so the walk below stays bounded.
    constexpr std::int64_t widest = std::int64_t{1} << 16;
    // The grow amount is twice LineWidth, capped at ±65536 in 64 bits.
    const std::int64_t width = std::clamp<std::int64_t>(std::int64_t{LineWidth} * 2, -widest, widest);
    std::int64_t x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
    // A horizontal or vertical line is just the rectangle between its ends, grown by the width.
    if (x1 == x2 || y1 == y2) {
        add_grown_rect(Tiles, x1, y1, x2, y2, width, RoundToWholeTiles);
        return;
    }
    // Only the part of the line that can reach the tiles is walked: far coordinates would overflow the
    // 16.16 steps and wrap into wrong tiles.
    const std::int64_t margin = (width < 0 ? -width : width) + microtile_size;
    // The box is widened by the grow amount plus one tile, so grown pieces that start just outside
    // the grid still reach its border tiles.
    if (!clip_segment(x1, y1, x2, y2, -margin, -margin, std::int64_t{Tiles.Columns} * microtile_size + margin,
                      std::int64_t{Tiles.Rows} * microtile_size + margin))
        return;
    // Rounding the clipped ends can line them up on one axis.
    if (x1 == x2 || y1 == y2) {
        add_grown_rect(Tiles, x1, y1, x2, y2, width, RoundToWholeTiles);
        return;
    }
    // The walk runs in 16.16 fixed point along the longer axis, one tile length per step.
    const std::int64_t sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
    std::int64_t x = x1 << 16, y = y1 << 16;
    std::int64_t major = (x2 > x1 ? x2 - x1 : x1 - x2) << 16, minor = (y2 > y1 ? y2 - y1 : y1 - y2) << 16;
    const bool swapped = major < minor;
    if (swapped)
        std::swap(major, minor);
    // Counts the tile lengths along the longer axis, still in 16.16. That axis spans at least one
    // pixel, so steps is never zero for the division below.
    const std::int64_t steps = major / microtile_size; // 16.16
    std::int64_t delta_x = std::int64_t{microtile_size} << 16;
    // How far the shorter axis moves per step.
    std::int64_t delta_y = minor * 65536 / steps;
    if (swapped)
        std::swap(delta_x, delta_y);
    delta_x *= sx;
    delta_y *= sy;
    // Rounds 16.16 to the nearest integer, halves going up.
    const auto nearest = [](std::int64_t v) { return (v + 0x7FFF) >> 16; };
    // For (0,0)-(100,40) with 32-pixel tiles: steps 204800 (3.125), delta_y 838860 (about 12.8
    // px), count 4. That adds four grown pieces, with x ending at 32, 64, 96 and 128; the last one
    // passes the line's end.
    const std::int64_t count = (steps + 0xFFFF) >> 16;
    for (std::int64_t i = 1; i <= count; ++i) {
        const std::int64_t nx = x + delta_x, ny = y + delta_y;
        add_grown_rect(Tiles, nearest(x), nearest(y), nearest(nx), nearest(ny), width, RoundToWholeTiles);
        x = nx;
        y = ny;
    }
}

// --- Tiles to rectangles

namespace {

// The first set tile of [p, end), or end, one tile at a time after four: the reference form.
struct find_portable {
    static const TMicroTile* next_set(const TMicroTile* p, const TMicroTile* end) {
        // The OR of four tiles is zero only when all four are empty, since microtile_empty is 0.
        while (end - p >= 4 && (p[0] | p[1] | p[2] | p[3]) == microtile_empty)
            p += 4;
        while (p < end && *p == microtile_empty)
            ++p;
        return p;
    }
};

static_assert(microtile_empty == 0, "find_sse2 compares with zero");

// The same, sixteen tiles a test: most tiles of a frame's grid are empty. Testing sixteen and then
// finding the first set one among them measured faster than skipping 32 or 64 empty tiles at a time.
struct find_sse2 {
    static const __m128i* at(const TMicroTile* p) { return reinterpret_cast<const __m128i*>(p); }

    // Bit i set: tile p[i] of sixteen is set.
    static unsigned set_tiles_16(const TMicroTile* p, __m128i zero) {
        const auto empty = [&](int i) { return _mm_cmpeq_epi32(_mm_loadu_si128(at(p + i)), zero); };
        // cmpeq yields all ones for each empty tile. Signed-saturating packs keep -1 and 0 and
        // fold the sixteen dword masks into sixteen bytes in tile order, and movemask takes one
        // bit from each; inverting those bits leaves the set tiles.
        const __m128i low = _mm_packs_epi32(empty(0), empty(4)), high = _mm_packs_epi32(empty(8), empty(12));
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))) & 0xFFFFu;
    }

    static const TMicroTile* next_set(const TMicroTile* p, const TMicroTile* end) {
        const __m128i zero = _mm_setzero_si128();
        // countr_zero gives the first set tile of the sixteen.
        for (; end - p >= 16; p += 16)
            if (const unsigned set = set_tiles_16(p, zero))
                return p + std::countr_zero(set);
        // With fewer than sixteen tiles left, movemask_ps tests four at a time, one bit per tile.
        while (end - p >= 4) {
            const unsigned empty =
                static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_loadu_si128(at(p)), zero))));
            if (empty != 0xFu)
                return p + std::countr_zero(~empty);
            p += 4;
        }
        while (p < end && *p == microtile_empty)
            ++p;
        return p;
    }
};

// Rows 0 to Rows - 1 of the grid follow one another in Tiles, so the search for the next set tile runs
// across row ends; a run never does.
template <class Find>
std::int32_t tiles_to_rects(const TMicroTiles& Tiles, TRectList& DstRects, const TRect& Clip, bool CountOnly,
                            bool RoundToWholeTiles) {
    // Returns the number of rectangles added, or that would be added with CountOnly; extending an
    // earlier rectangle downward adds nothing to the count.
    const TRect& used = Tiles.BoundsUsedTiles;
    if (Tiles.Count == 0 || used.Right - used.Left < 0 || used.Bottom - used.Top < 0)
        return 0;
    const std::int32_t columns = Tiles.Columns, rows = Tiles.Rows;
    if (columns <= 0 || rows <= 0)
        return 0;
    assert(Tiles.Tiles.size() >= static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    // The runs of the row above and of this row, each in column order, which is the order they are found.
    if (Tiles.FRuns.size() < 2 * static_cast<std::size_t>(columns))
        Tiles.FRuns.resize(2 * static_cast<std::size_t>(columns));
    // The two halves of FRuns swap roles at each new row.
    tile_run* above = Tiles.FRuns.data();
    tile_run* here = above + columns;
    std::size_t above_count = 0, here_count = 0, next_above = 0;
    std::int32_t count = 0, y = 0;
    const TMicroTile* row = Tiles.Tiles.data();
    const TMicroTile* row_end = row + columns;
    const TMicroTile* const end = row + static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    // Tiles beyond Columns*Rows, the extra row and column slots, are never searched.
    for (const TMicroTile* p = Find::next_set(row, end); p < end;) {
        // Each row passed hands its runs to the row below it; a row without set tiles hands none.
        while (p >= row_end) {
            std::swap(above, here);
            above_count = here_count;
            here_count = next_above = 0;
            row = row_end;
            row_end += columns;
            ++y;
        }
        const auto x = static_cast<std::int32_t>(p - row);
        const TMicroTile d = *p;
        const std::int32_t base_y = y << microtile_shift;
        std::int32_t top, bottom, left, right;
        std::int32_t last = x;
        // Whole tiles: the run takes every following non-empty tile, so set tiles at columns 3, 4
        // and 5 make one rectangle from 96 to 192, clamped to Clip.
        if (RoundToWholeTiles) {
            top = clamp_inline(base_y, Clip.Top, Clip.Bottom);
            bottom = clamp_inline(base_y + microtile_size, Clip.Top, Clip.Bottom);
            left = clamp_inline(x << microtile_shift, Clip.Left, Clip.Right);
            while (last < columns - 1 && row[last + 1] != microtile_empty)
                ++last;
            right = clamp_inline((last << microtile_shift) + microtile_size, Clip.Left, Clip.Right);
        } else {
            top = clamp_inline(base_y + tile_top(d), Clip.Top, Clip.Bottom);
            bottom = clamp_inline(base_y + tile_bottom(d), Clip.Top, Clip.Bottom);
            left = clamp_inline((x << microtile_shift) + tile_left(d), Clip.Left, Clip.Right);
            // A tile reaching its right edge starts a run over the following tiles of its height that
            // start at their left edge, however far each reaches: a gap a run covers is repainted from
            // an up-to-date buffer, which changes nothing on the screen.
            if (tile_right(d) == microtile_size) {
                // Left 0 and the same top and bottom, the right byte not looked at.
                const TMicroTile same = d & TilePack(0, 0xFF, 0, 0xFF);
                // The masks compare left, top and bottom. After (5,4,32,20), a tile (0,4,10,20)
                // joins the run but (2,4,32,20) does not.
                while (last < columns - 1 && (row[last + 1] & TilePack(0xFF, 0xFF, 0, 0xFF)) == same)
                    ++last;
            }
            // Right comes from the run's last tile: tiles at columns 0 and 1 with rights 32 and 10
            // end the run at 42.
            right = clamp_inline((last << microtile_shift) + tile_right(row[last]), Clip.Left, Clip.Right);
        }
        // The run that started at this column in the row above, if any.
        while (next_above < above_count && above[next_above].column < x)
            ++next_above;
        // Both run lists are in column order, so next_above only ever moves forward during a row.
        const tile_run* const up = next_above < above_count && above[next_above].column == x ? &above[next_above] : nullptr;
        // The run joins the rectangle above when it has the same left and right and its top meets
        // that rectangle's bottom. Full tiles at column 0 in rows 0 and 1 give one rectangle
        // (0,0,32,64) with a count of 1.
        if (up && up->left == left && up->right == right && up->bottom == top) {
            // With CountOnly, up->rect is -1 and only the run is carried down.
            if (!CountOnly)
                DstRects.Get(up->rect)->Bottom = bottom;
            // The run is carried with its new bottom, so a third row can extend the same rectangle
            // again.
            here[here_count++] = {x, up->rect, left, right, bottom};
        } else if (left < right && top < bottom) {
            // Tiles past the clip give empty rectangles; they cover nothing and are left out.
            const std::int32_t rect = CountOnly ? -1 : DstRects.Add({left, top, right, bottom});
            ++count;
            here[here_count++] = {x, rect, left, right, bottom};
        }
        // The search resumes after the run's last tile.
        p = Find::next_set(row + last + 1, end);
    }
    return count;
}

} // namespace

// Same walk as tiles_to_rects_sse2; only the search for set tiles differs.
std::int32_t tiles_to_rects_portable(const TMicroTiles& Tiles, TRectList& DstRects, const TRect& Clip, bool CountOnly,
                                     bool RoundToWholeTiles) {
    return tiles_to_rects<find_portable>(Tiles, DstRects, Clip, CountOnly, RoundToWholeTiles);
}

std::int32_t tiles_to_rects_sse2(const TMicroTiles& Tiles, TRectList& DstRects, const TRect& Clip, bool CountOnly,
                                 bool RoundToWholeTiles) {
    return tiles_to_rects<find_sse2>(Tiles, DstRects, Clip, CountOnly, RoundToWholeTiles);
}

std::int32_t TilesToRects(const TMicroTiles& Tiles, TRectList& DstRects, const TRect& Clip, bool CountOnly,
                          bool RoundToWholeTiles) {
    // Goes through the pointer that Raster_MicroTiles_startup rebinds.
    return tiles_to_rects_bound(Tiles, DstRects, Clip, CountOnly, RoundToWholeTiles);
}

std::int32_t TilesToRects(const TMicroTiles& Tiles, TRectList& DstRects, bool CountOnly, bool RoundToWholeTiles) {
    // Clips to the grid's own BoundsRect.
    return TilesToRects(Tiles, DstRects, Tiles.BoundsRect, CountOnly, RoundToWholeTiles);
}

void Raster_MicroTiles_startup() {
    TFunctionRegistry& r = *NewFunctionRegistry(u"Raster_MicroTiles bindings");
    // The three binding pointers are registered first, so RebindAll can set them.
    r.RegisterBinding(FID_TILEMERGE, &TileMerge);
    r.RegisterBinding(FID_TILESMERGE, &TilesMergeRow);
    r.RegisterBinding(fid_tiles_to_rects, &tiles_to_rects_bound);
    r.Add(FID_TILEMERGE, tile_merge_portable);
    r.Add(FID_TILESMERGE, tiles_merge_row_portable);
    // The EMMX and SSE2 forms are added with their CPU feature requirement next to the portable
    // forms.
    r.Add(FID_TILEMERGE, tile_merge_emmx, {ciEMMX});
    r.Add(FID_TILESMERGE, tiles_merge_row_emmx, {ciEMMX});
    r.Add(fid_tiles_to_rects, tiles_to_rects_portable);
    r.Add(fid_tiles_to_rects, tiles_to_rects_sse2, {ciSSE2});
    // Points each registered pointer at one of the forms added for its id.
    r.RebindAll();
}

// --- TMicroTilesMap

TMicroTilesMap::~TMicroTilesMap() {
    Clear(); // the base's destructor cannot reach this class's Delete
}

// An existing entry is returned as it is. A new layer gets a default TMicroTiles, which callers
// size with TilesResize. The returned slot must be dereferenced twice.
PPMicroTiles TMicroTilesMap::Add(TCustomLayer* Item) {
    PPData slot = nullptr;
    if (TPointerMap::Find(Item, slot))
        return reinterpret_cast<PPMicroTiles>(slot);
    // unique_ptr frees the tiles if the base Add throws; once the map holds the pointer, it is
    // released.
    auto tiles = std::make_unique<TMicroTiles>();
    slot = TPointerMap::Add(Item, tiles.get());
    tiles.release(); // the map owns it now
    return reinterpret_cast<PPMicroTiles>(slot);
}

PMicroTiles TMicroTilesMap::GetData(TCustomLayer* Item) const {
    return static_cast<PMicroTiles>(TPointerMap::GetData(Item));
}

// Returns null when the layer has no entry.
PMicroTiles TMicroTilesMap::Find(TCustomLayer* Item) const {
    PPData slot = nullptr;
    return TPointerMap::Find(Item, slot) ? static_cast<PMicroTiles>(*slot) : nullptr;
}

void* TMicroTilesMap::Delete(std::int32_t bucket_index, std::int32_t item_index) {
    // Takes the pointer back from the base map and frees it when leaving the scope.
    std::unique_ptr<TMicroTiles> tiles{static_cast<PMicroTiles>(TPointerMap::Delete(bucket_index, item_index))};
    return nullptr;
}

// --- TMicroTilesRepaintOptimizer

namespace {

std::unique_ptr<TCustomRepaintOptimizer> create_micro_tiles_optimizer(TBitmap32* Buffer, TRectList* InvalidRects) {
    return std::make_unique<TMicroTilesRepaintOptimizer>(Buffer, InvalidRects);
}

// max_level bounds the performance level (0 to 2). FTimeDelta stays between the two deltas, in
// SystemTickCount units; time_penalty is how far one step moves it, and rects_hysteresis is a
// rectangle count.
constexpr std::int32_t max_level = 2;
constexpr std::int32_t time_delta_min = 1000, time_delta_max = 5000;
constexpr std::int32_t time_penalty = 250;
constexpr std::int32_t rects_hysteresis = 10;

} // namespace

const repaint_optimizer_class micro_tiles_repaint_optimizer_class{{u"TMicroTilesRepaintOptimizer"},
                                                                  &create_micro_tiles_optimizer};

TMicroTilesRepaintOptimizer::TMicroTilesRepaintOptimizer(TBitmap32* Buffer, TRectList* InvalidRects)
    : TCustomRepaintOptimizer(Buffer, InvalidRects) {}

TMicroTilesRepaintOptimizer::~TMicroTilesRepaintOptimizer() = default;

void TMicroTilesRepaintOptimizer::free_working_tiles() {
    TilesFree(FInvalidTiles);
    TilesFree(FTempTiles);
    TilesFree(FForcedInvalidTiles);
}

void TMicroTilesRepaintOptimizer::RegisterLayerCollection(TLayerCollection* Layers) {
    TCustomRepaintOptimizer::RegisterLayerCollection(Layers);
    // A disabled optimizer leaves the collection unhooked; SetEnabled hooks every collection when
    // it is turned on.
    if (FEnabled)
        hook_collection(Layers);
}

void TMicroTilesRepaintOptimizer::UnregisterLayerCollection(TLayerCollection* Layers) {
    TCustomRepaintOptimizer::UnregisterLayerCollection(Layers);
}

void TMicroTilesRepaintOptimizer::SetEnabled(bool Value) {
    if (Value == FEnabled)
        return;
    if (Value) {
        for (TLayerCollection* layers : FLayerCollections)
            hook_collection(layers);
        // Stored first: the handlers below read the flag.
        TCustomRepaintOptimizer::SetEnabled(true);
        // Stores the buffer bounds and calls Reset, which measures every layer again and forces a
        // full repaint.
        BufferResizedHandler(FBuffer->Width(), FBuffer->Height());
        return;
    }
    for (TLayerCollection* layers : FLayerCollections)
        unhook_collection(layers);
    // Unhooked collections no longer report their list: the map would go stale.
    free_working_tiles();
    FWorkingTilesValid = false;
    FUseInvalidTiles = false;
    FOldInvalidTilesValid = false;
    FOldInvalidTilesMap.Clear();
    FInvalidLayers.clear();
    TCustomRepaintOptimizer::SetEnabled(false);
}

void TMicroTilesRepaintOptimizer::SetAdaptiveMode(bool Value) {
    if (Value == FAdaptiveMode)
        return;
    FAdaptiveMode = Value;
    // Changing the mode restarts adaption from level 0.
    RestartAdaption();
}

void TMicroTilesRepaintOptimizer::RestartAdaption() {
    FTimeDelta = time_delta_min;
    FAdaptionFailed = false;
    FPerformanceLevel = 0;
}

void TMicroTilesRepaintOptimizer::BufferResizedHandler(std::int32_t NewWidth, std::int32_t NewHeight) {
    FBufferBounds = {0, 0, NewWidth, NewHeight};
    Reset();
}

void TMicroTilesRepaintOptimizer::PrepareWorkingTiles() {
    // Built only once per Reset; PrepareWorkingTiles calls after that do nothing.
    if (FWorkingTilesValid)
        return;
    TilesResize(FTempTiles, FBufferBounds);
    TilesResize(FInvalidTiles, FBufferBounds);
    TilesResize(FForcedInvalidTiles, FBufferBounds);
    FWorkingTilesValid = true;
}

void TMicroTilesRepaintOptimizer::Reset() {
    FWorkingTilesValid = false;
    FOldInvalidTilesValid = false;
    // RebuildOldTiles runs PrepareWorkingTiles, whose TilesResize empties FForcedInvalidTiles, so
    // the full fill must come after it.
    RebuildOldTiles();
    TilesFill(FForcedInvalidTiles, microtile_full);
    // The box covers the whole grid, so TilesToRects walks every tile and TilesFillUsed later
    // clears them all.
    FForcedInvalidTiles.BoundsUsedTiles = {0, 0, FForcedInvalidTiles.Columns, FForcedInvalidTiles.Rows};
    // Set after RebuildOldTiles, which clears it.
    FUseInvalidTiles = true;
}

bool TMicroTilesRepaintOptimizer::UpdatesAvailable() {
    // Measures every layer again first if a Reset or enable left the old tiles invalid.
    RebuildOldTiles();
    return FUseInvalidTiles;
}

void TMicroTilesRepaintOptimizer::AreaUpdateHandler(TObject*, const TRect& Area, std::uint32_t Info) {
    // Forced areas skip the layer map and are repainted as given.
    PrepareWorkingTiles();
    AddAreaToTiles(FForcedInvalidTiles, Area, Info);
    FUseInvalidTiles = true;
}

void TMicroTilesRepaintOptimizer::LayerUpdateHandler(TObject*, TCustomLayer* Layer) {
    // While the old tiles are invalid, RebuildOldTiles will measure every layer anyway. The mark
    // keeps a layer in the queue only once.
    if (!FOldInvalidTilesValid || Layer->GetInvalidMark())
        return;
    FInvalidLayers.push_back(Layer);
    Layer->SetInvalidMark(true);
    FUseInvalidTiles = true;
}

void TMicroTilesRepaintOptimizer::LayerListNotifyHandler(TObject*, TLayerListNotification Action,
                                                         TCustomLayer* Layer, std::int32_t) {
    switch (Action) {
    case lnLayerAdded:
    case lnLayerInserted:
        // A new layer starts with empty old tiles, so its first update repaints only its new
        // coverage.
        TilesResize(**FOldInvalidTilesMap.Add(Layer), FBuffer->BoundsRect());
        FOldInvalidTilesValid = true;
        break;
    case lnLayerDeleted:
        // A layer that joined while nothing was measured has no tiles to repaint.
        if (FOldInvalidTilesValid)
            if (const PMicroTiles old = FOldInvalidTilesMap.Find(Layer)) {
                // The deleted layer's last measured coverage is repainted.
                TilesMerge(FInvalidTiles, *old, false);
                FUseInvalidTiles = true;
            }
        // It leaves the queue as well, so PerformOptimization does not measure it.
        std::erase(FInvalidLayers, Layer);
        FOldInvalidTilesMap.Remove(Layer);
        break;
    case lnCleared:
        if (FOldInvalidTilesValid) {
            // Every layer's last coverage is repainted before the map is emptied.
            TPointerMapIterator it(FOldInvalidTilesMap);
            while (it.Next())
                TilesMerge(FInvalidTiles, *static_cast<PMicroTiles>(it.Data()), false);
            FUseInvalidTiles = true;
            RestartAdaption();
        }
        FOldInvalidTilesMap.Clear();
        FOldInvalidTilesValid = true;
        break;
    }
}

void TMicroTilesRepaintOptimizer::BeginPaintBuffer() {
    // Timed only in adaptive mode.
    if (FAdaptiveMode)
        FPerfTimer.Start();
}

void TMicroTilesRepaintOptimizer::EndPaintBuffer() {
    // This frame's updates count as painted.
    FUseInvalidTiles = false;
    AdaptPerformanceLevel();
}

void TMicroTilesRepaintOptimizer::MeasuringHandler(TObject*, const TRect& Area, std::uint32_t Info) {
    AddAreaToTiles(*FWorkMicroTiles, Area, Info);
}

void TMicroTilesRepaintOptimizer::MeasureLayer(TMicroTiles& Tiles, TCustomLayer* Layer) {
    // While measuring, the buffer reports each area to MeasuringHandler, which adds it to
    // FWorkMicroTiles. scope_exit ends measuring even if DoPaint throws.
    FBuffer->BeginMeasuring([this](TObject* s, const TRect& a, std::uint32_t i) { MeasuringHandler(s, a, i); });
    auto end = scope_exit([this] { FBuffer->EndMeasuring(); });
    FWorkMicroTiles = &Tiles;
    Layer->DoPaint(FBuffer);
}

void TMicroTilesRepaintOptimizer::AddAreaToTiles(TMicroTiles& Tiles, const TRect& Area, std::uint32_t Info) {
    // Any level above 0 rounds coverage to whole tiles.
    const bool round = FPerformanceLevel > 0;
    if (Info & AreaInfoLine) {
        // A line's width is in the low 24 bits of Info; after GrowArea, the area's corners give
        // the line's two ends.
        const auto width = static_cast<std::int32_t>(Info & 0x00FFFFFF);
        TRect line = Area;
        GrowArea(line, width, width);
        TilesAddLine(Tiles, line.Left, line.Top, line.Right, line.Bottom, width, round);
    } else {
        TilesAddRect(Tiles, Area, round);
    }
}

void TMicroTilesRepaintOptimizer::RebuildOldTiles() {
    if (FOldInvalidTilesValid)
        return;
    PrepareWorkingTiles();
    // Every layer of every registered collection is measured into freshly sized tiles.
    for (TLayerCollection* layers : FLayerCollections)
        for (std::int32_t i = 0; i < layers->Count(); ++i) {
            TCustomLayer* layer = layers->Items(i);
            TMicroTiles& tiles = **FOldInvalidTilesMap.Add(layer);
            TilesResize(tiles, FBufferBounds);
            MeasureLayer(tiles, layer);
            layer->SetInvalidMark(false);
        }
    // The queue is emptied because this measurement already is each layer's current coverage.
    FInvalidLayers.clear();
    FOldInvalidTilesValid = true;
    FUseInvalidTiles = false;
}

void TMicroTilesRepaintOptimizer::PerformOptimization() {
    // The rounding is taken before CheckPerformanceLevel can change the level.
    const bool round = FPerformanceLevel > 0;
    if (FUseInvalidTiles) {
        PrepareWorkingTiles();
        for (TCustomLayer* layer : FInvalidLayers) {
            // Only the temp set's used box is cleared before each layer is measured.
            TilesFillUsed(FTempTiles, microtile_empty);
            MeasureLayer(FTempTiles, layer);
            TilesMerge(FInvalidTiles, FTempTiles, round);
            // Both the old and the new coverage need repainting.
            TMicroTiles& old = **FOldInvalidTilesMap.Add(layer);
            TilesMerge(FInvalidTiles, old, round);
            // The new coverage becomes the old one for the layer's next change.
            TilesAssign(old, FTempTiles);
            layer->SetInvalidMark(false);
        }
        FInvalidLayers.clear();
        // Both tile sets are appended to FInvalidRects.
        TilesToRects(FInvalidTiles, *FInvalidRects, false, round);
        TilesToRects(FForcedInvalidTiles, *FInvalidRects, false, round);
    }
    CheckPerformanceLevel();
    // Cleared for the next frame, after the rectangles have been taken.
    TilesFillUsed(FInvalidTiles, microtile_empty);
    TilesFillUsed(FForcedInvalidTiles, microtile_empty);
}

void TMicroTilesRepaintOptimizer::CheckPerformanceLevel() {
    if (!FAdaptiveMode || FPerformanceLevel <= 0)
        return;
    // Once the tick passes FNextCheck, the level drops by one and FTimedCheck asks
    // AdaptPerformanceLevel to judge the next paint.
    if (static_cast<std::int32_t>(SystemTickCount()) > FNextCheck) {
        FPerformanceLevel = std::clamp(FPerformanceLevel - 1, 0, max_level);
        FTimedCheck = true;
    } else if (!FAdaptionFailed && FInvalidRects->Count() < FOldInvalidRectsCount - rects_hysteresis) {
        FPerformanceLevel = std::clamp(FPerformanceLevel - 1, 0, max_level);
    } else if (FPerformanceLevel == max_level) {
        // At max_level the list is emptied; AdaptPerformanceLevel records a paint with no
        // rectangles as the full-scene time.
        FInvalidRects->Clear();
    }
}

void TMicroTilesRepaintOptimizer::AdaptPerformanceLevel() {
    const std::int64_t t = FPerfTimer.ReadValue();
    const auto next_check_in = [this](std::int32_t delta) {
        // The unsigned sum wraps and is read as int32, the same way CheckPerformanceLevel reads
        // the tick.
        FNextCheck = static_cast<std::int32_t>(SystemTickCount() + static_cast<std::uint32_t>(delta));
    };
    if (FInvalidRects->Count() == 0) {
        // A paint with no rectangles sets the full-scene time that later paints are compared with.
        FElapsedTimeForFullSceneRepaint = t;
    } else if (FAdaptiveMode) {
        // Slower than a full-scene paint: the level rises, up to max_level.
        if (t > FElapsedTimeForFullSceneRepaint) {
            const std::int32_t level = std::clamp(FPerformanceLevel + 1, 0, max_level);
            if (level != FPerformanceLevel) {
                FOldInvalidRectsCount = FInvalidRects->Count();
                FPerformanceLevel = level;
                if (FTimedCheck) {
                    // After a timed check that failed, the next one waits longer: 1000 becomes
                    // 1250, up to 5000.
                    FTimeDelta = std::clamp(FTimeDelta + time_penalty, time_delta_min, time_delta_max);
                    next_check_in(FTimeDelta);
                    FElapsedTimeOnLastPenalty = t;
                    FTimedCheck = false;
                }
                FAdaptionFailed = true;
            }
        } else if (t < FElapsedTimeForFullSceneRepaint) {
            // Faster than a full-scene paint: after a timed check the delay returns to its
            // minimum; otherwise it shrinks by 1000.
            if (FTimedCheck) {
                FTimeDelta = time_delta_min;
                next_check_in(time_delta_min);
                FTimedCheck = false;
            } else if (FTimeDelta > time_delta_min) {
                FTimeDelta = std::clamp(FTimeDelta - 1000, time_delta_min, time_delta_max);
                next_check_in(FTimeDelta);
            }
            FAdaptionFailed = false;
        } else if (FElapsedTimeOnLastPenalty > t && FTimedCheck) {
            FTimeDelta = std::clamp(FTimeDelta - time_penalty, time_delta_min, time_delta_max);
            next_check_in(FTimeDelta);
            FTimedCheck = false;
        }
    }
    FElapsedTimeForLastRepaint = t;
}

} // namespace kq
