/*
 * Tests TRegularRasterizer, which fills a destination bitmap from a sampler over the part of a
 * requested rectangle that lies inside both the bitmap and the sampler's bounds. Each fill wraps
 * its sampling in one PrepareSampling and one FinalizeSampling call, even when the sampler throws.
 * Pixels are stored by draw mode, taken from a source bitmap, from a TCombineInfo built by hand,
 * or from settings copied with Assign. Changes are reported in bands of UpdateRowCount rows.
 * position_sampler encodes each coordinate into its colour so the tests can check where every
 * pixel came from, and colour_sampler returns one fixed colour.
 */
#include "graphics/Raster_Rasterizers.h"

#include "graphics/Raster_Bitmap.h"
#include "graphics/Raster_Transforms.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

using namespace kq;

namespace {

// Answers X + 16 Y, opaque; counts its runs; can raise after opening an update on a bitmap.
class position_sampler : public TCustomSampler {
public:
    // Counting both calls shows that every Rasterize brackets its sampling, including runs that
    // have nothing to fill and runs the sampler ends by throwing.
    int prepared = 0, finalized = 0;
    // When set, the first sample opens one more update on this bitmap and then throws, so a test
    // can check the update count the rasterizer leaves behind.
    TCustomBitmap32* fail_inside = nullptr;
    // These bounds are reported through GetSampleBounds, and the rasterizer fills only where they
    // overlap the requested rectangle.
    TRect bounds{-1000, -1000, 1000, 1000};

    TColor32 GetSampleInt(std::int32_t X, std::int32_t Y) override {
        if (fail_inside) {
            fail_inside->BeginUpdate();
            throw std::runtime_error("sampler failed");
        }
        // The low bits hold X + 16 Y under full alpha, so (3, 2) gives 0xFF000023. This stays
        // unambiguous only for the small coordinates used here.
        return 0xFF000000u | static_cast<TColor32>(X + 16 * Y);
    }
    // TFixed is 16.16 fixed point, so shifting by 16 keeps the whole-pixel part before the integer
    // sampler is reused.
    TColor32 GetSampleFixed(TFixed X, TFixed Y) override { return GetSampleInt(X >> 16, Y >> 16); }
    void PrepareSampling() override { ++prepared; }
    void FinalizeSampling() override { ++finalized; }
    bool HasBounds() const override { return true; }
    TFloatRect GetSampleBounds() const override { return RectToFloatRect(bounds); }
};

// Answers one colour everywhere.
class colour_sampler : public TCustomSampler {
public:
    explicit colour_sampler(TColor32 colour) : FColour(colour) {}
    TColor32 GetSampleInt(std::int32_t, std::int32_t) override { return FColour; }
    TColor32 GetSampleFixed(TFixed, TFixed) override { return FColour; }

private:
    TColor32 FColour;
};

// Holds one OnAreaChanged call: the area and its info word. The defaulted == lets a whole list of
// reports be compared at once.
struct area_report {
    TRect area;
    std::uint32_t info;
    bool operator==(const area_report&) const = default;
};

} // namespace

TEST(RasterRasterizers, FillsTheRectangleWithinTheSamplerBounds) {
    TCustomBitmap32 dst;
    dst.SetSize(6, 4);
    dst.Clear(0);
    position_sampler sampler;
    // The bounds {2,-5,100,3}, the request {1,1,50,50} and the 6x4 bitmap overlap in {2,1,6,3}.
    // Columns 2 to 5 of rows 1 and 2 get samples, and the cleared 0 stays everywhere else.
    sampler.bounds = {2, -5, 100, 3};
    TRegularRasterizer rasterizer;
    rasterizer.SetSampler(&sampler);
    rasterizer.Rasterize(&dst, {1, 1, 50, 50});
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(dst.GetPixel(x, y), x >= 2 && y >= 1 && y < 3 ? 0xFF000000u | static_cast<TColor32>(x + 16 * y) : 0u)
                << x << "," << y;
    EXPECT_EQ(sampler.prepared, 1);
    EXPECT_EQ(sampler.finalized, 1);
    // Nothing left to fill: the sampler is still prepared and finalized.
    rasterizer.Rasterize(&dst, {10, 10, 20, 20});
    EXPECT_EQ(sampler.prepared, 2);
    EXPECT_EQ(sampler.finalized, 2);
}

TEST(RasterRasterizers, StoresByTheSourceDrawMode) {
    TCustomBitmap32 src, dst;
    dst.SetSize(4, 1);
    position_sampler sampler;
    TRegularRasterizer rasterizer;
    rasterizer.SetSampler(&sampler);
    struct row {
        TDrawMode mode;
        bool callback;
        std::vector<TColor32> expected;
    };
    // under has alpha 0, so any pixel the mode leaves alone shows as 0x00ABCDEF.
    const TColor32 under = 0x00ABCDEF;
    // Each row gives a mode, whether the source has a combine callback, and the one-pixel-high
    // result.
    const row rows[] = {
        {dmOpaque, false, {0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003}},
        // A source bitmap without its callback is copied.
        {dmCustom, false, {0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003}},
        {dmCustom, true, {0x000000FF, 0x010000FF, 0x020000FF, 0x030000FF}},
        // The outer colour is the transparent colour.
        {dmTransparent, false, {0xFF000000, 0xFF000001, under, 0xFF000003}},
        // Blending uses the master-alpha form even at 255, which falls a step short of a copy.
        {dmBlend, false, {BlendColorsAlpha(0xFF000000, under, 255), BlendColorsAlpha(0xFF000001, under, 255),
                          BlendColorsAlpha(0xFF000002, under, 255), BlendColorsAlpha(0xFF000003, under, 255)}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.mode));
        dst.Clear(under);
        src.SetDrawMode(r.mode);
        // The outer colour 0xFF000002 equals the sample at x = 2, so in transparent mode that
        // pixel is skipped and keeps under.
        src.SetOuterColor(0xFF000002);
        // The callback is reset on every pass so that one set by an earlier row cannot leak into
        // the next.
        src.OnPixelCombine = nullptr;
        if (r.callback)
            src.OnPixelCombine = [](TColor32 f, TColor32& b, TColor32 m) { b = (f & 0xFF) << 24 | m; };
        rasterizer.Rasterize(&dst, dst.BoundsRect(), &src);
        // The destination is one row of four pixels, so the first four words are the whole image.
        EXPECT_EQ((std::vector<TColor32>{dst.Bits(), dst.Bits() + 4}), r.expected);
    }
    // Settings given directly: a custom mode with no callback blends too.
    TCombineInfo custom;
    custom.DrawMode = dmCustom;
    // Half master alpha: sample 1 is blended over under at 128.
    custom.SrcAlpha = 128;
    dst.Clear(under);
    rasterizer.Rasterize(&dst, dst.BoundsRect(), custom);
    EXPECT_EQ(dst.GetPixel(1, 0), BlendColorsAlpha(0xFF000001, under, 128));
    // Assigning from a bitmap takes its settings for the plain Rasterize.
    src.SetDrawMode(dmTransparent);
    src.SetOuterColor(0xFF000001);
    // Assign copies the draw mode and outer colour. The sample 0xFF000001 at x = 1 then counts as
    // transparent and leaves under, while x = 2 is stored.
    rasterizer.Assign(&src);
    dst.Clear(under);
    rasterizer.Rasterize(&dst);
    EXPECT_EQ(dst.GetPixel(1, 0), under);
    EXPECT_EQ(dst.GetPixel(2, 0), 0xFF000002u);
    // CombineInfoOf turns the bitmap's outer colour into TransparentColor.
    const TCombineInfo info = CombineInfoOf(src);
    EXPECT_EQ(info.DrawMode, dmTransparent);
    EXPECT_EQ(info.TransparentColor, 0xFF000001u);
}

TEST(RasterRasterizers, ACustomSourceWithoutItsCallbackCopiesTranslucentSamples) {
    // Only a translucent sample tells a copy from a blend.
    const TColor32 sample = 0x80FF0000, under = 0xFF0000FF;
    TCustomBitmap32 src, dst;
    src.SetSize(1, 1);
    src.SetPixel(0, 0, sample);
    src.SetDrawMode(dmCustom);
    dst.SetSize(1, 1);
    colour_sampler sampler(sample);
    TRegularRasterizer rasterizer;
    rasterizer.SetSampler(&sampler);
    TCombineInfo by_hand;
    by_hand.DrawMode = dmCustom;
    TAffineTransformation identity;
    // The identity over the 1x1 source maps its only pixel onto the destination's only pixel.
    identity.SetSrcRect({0, 0, 1, 1});
    struct row {
        const char* how;
        std::function<void()> rasterize;
        TColor32 expected;
    };
    const row rows[] = {
        {"with the source bitmap", [&] { rasterizer.Rasterize(&dst, dst.BoundsRect(), &src); }, sample},
        {"assigned from it", [&] { rasterizer.Assign(&src); rasterizer.Rasterize(&dst); }, sample},
        {"drawn through a transformation", [&] { TransformBitmap(&dst, &src, &identity); }, sample},
        // Settings made by hand still blend.
        {"combine info by hand", [&] { rasterizer.Rasterize(&dst, dst.BoundsRect(), by_hand); }, 0xC0800080},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.how);
        dst.Clear(under);
        r.rasterize();
        EXPECT_EQ(dst.GetPixel(0, 0), r.expected);
    }
    // For a custom-mode bitmap without a callback, CombineInfoOf reports dmOpaque, which is why
    // the first three rows copy.
    EXPECT_EQ(CombineInfoOf(src).DrawMode, dmOpaque);
}

TEST(RasterRasterizers, ReportsEveryUpdateRowCountRows) {
    TCustomBitmap32 dst;
    dst.SetSize(3, 5);
    std::vector<area_report> reports;
    dst.OnAreaChanged = [&](TObject*, const TRect& area, std::uint32_t info) { reports.push_back({area, info}); };
    position_sampler sampler;
    TRegularRasterizer rasterizer;
    rasterizer.SetSampler(&sampler);
    // Two rows per band over rows 0 to 5 gives bands 0-2, 2-4 and 4-5, so the last band is
    // shorter.
    rasterizer.SetUpdateRowCount(2);
    rasterizer.Rasterize(&dst, {1, 0, 3, 5});
    EXPECT_EQ(reports, (std::vector<area_report>{{{1, 0, 3, 2}, AreaInfoRect},
                                                 {{1, 2, 3, 4}, AreaInfoRect},
                                                 {{1, 4, 3, 5}, AreaInfoRect}}));
    TRegularRasterizer copy;
    // Assign carries the update row count over as well as the sampler settings.
    copy.Assign(&rasterizer);
    EXPECT_EQ(copy.UpdateRowCount(), 2);
}

TEST(RasterRasterizers, AFailingSamplerLeavesTheDestinationAsItsUpdatesWere) {
    TCustomBitmap32 dst;
    dst.SetSize(2, 2);
    // One update is open before the call, so the check below can tell a balanced count from a
    // reset one.
    dst.BeginUpdate();
    position_sampler sampler;
    sampler.fail_inside = &dst;
    TRegularRasterizer rasterizer;
    rasterizer.SetSampler(&sampler);
    EXPECT_THROW(rasterizer.Rasterize(&dst), std::runtime_error);
    // The count is back at the 1 the test opened, although the sampler opened another inside the
    // call, and FinalizeSampling still ran exactly once.
    EXPECT_EQ(dst.UpdateCount(), 1);
    EXPECT_EQ(sampler.finalized, 1);
    // Closes the update this test opened itself.
    dst.EndUpdate();
}
