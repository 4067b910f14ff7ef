/*
 * Fills a rectangle of a destination bitmap pixel by pixel from a sampler. Combine settings come
 * as a TCombineInfo, usually built from a bitmap by CombineInfoOf, and ApplyCombineInfo turns them
 * into a member-function pointer that AssignColor calls for each pixel. Rasterize clips the target
 * to the destination and to the sampler's bounds. It brackets the work with PrepareSampling and
 * FinalizeSampling and then hands what is left to the virtual DoRasterize. TRegularRasterizer
 * walks the rows and can report changed strips as it goes.
 */
#include "graphics/Raster_Rasterizers.h"

#include "framework/Properties.h"
#include "graphics/Raster_Containers.h"

#include <algorithm>
#include <cmath>

namespace kq {

namespace {

std::unique_ptr<TRasterizer> make_regular_rasterizer() {
    return std::make_unique<TRegularRasterizer>();
}

// Bounds given as floats, rounded outwards, without leaving the integer range.
TRect outward_within(const TFloatRect& r, const TRect& limit) {
    // Clamping in double before floor or ceil keeps the later cast to int32 in range, e.g. a Right
    // of 1e12 becomes limit.Right.
    const auto clamp_to = [](float v, std::int32_t lo, std::int32_t hi) {
        return std::clamp(static_cast<double>(v), static_cast<double>(lo), static_cast<double>(hi));
    };
    // A NaN bound leaves nothing.
    if (r.Left != r.Left || r.Top != r.Top || r.Right != r.Right || r.Bottom != r.Bottom)
        return {};
    // Left and Top are floored and Right and Bottom ceiled, so partly covered pixels stay inside:
    // 2.3..5.1 gives 2..6.
    return {static_cast<std::int32_t>(std::floor(clamp_to(r.Left, limit.Left, limit.Right))),
            static_cast<std::int32_t>(std::floor(clamp_to(r.Top, limit.Top, limit.Bottom))),
            static_cast<std::int32_t>(std::ceil(clamp_to(r.Right, limit.Left, limit.Right))),
            static_cast<std::int32_t>(std::ceil(clamp_to(r.Bottom, limit.Top, limit.Bottom)))};
}

} // namespace

rasterizer_factory TransformRasterizerClass = make_regular_rasterizer;

TCombineInfo CombineInfoOf(const TCustomBitmap32& Bitmap) {
    TCombineInfo info;
    // The unsigned master alpha is capped at 0x7FFFFFFF so the cast to int32 cannot turn negative.
    info.SrcAlpha = static_cast<std::int32_t>(std::min<std::uint32_t>(Bitmap.MasterAlpha(), 0x7FFFFFFF));
    info.DrawMode = Bitmap.DrawMode();
    info.CombineMode = Bitmap.CombineMode();
    info.CombineCallBack = Bitmap.OnPixelCombine;
    info.TransparentColor = Bitmap.OuterColor();
    // A bitmap asking for a custom combine it has no event for is copied.
    if (info.DrawMode == dmCustom && !info.CombineCallBack)
        info.DrawMode = dmOpaque;
    return info;
}

TRasterizer::TRasterizer() {
    // Default info gives opaque stores, alpha 255, the cmBlend routine and no callback, so
    // AssignColor is usable before any Rasterize.
    ApplyCombineInfo(TCombineInfo{});
}

void TRasterizer::SetSampler(TCustomSampler* Value) {
    if (Value != FSampler) {
        FSampler = Value;
        // Changed fires only when the sampler actually differs.
        Changed();
    }
}

void TRasterizer::ApplyCombineInfo(const TCombineInfo& Info) {
    FTransparentColor = Info.TransparentColor;
    FSrcAlpha = Info.SrcAlpha;
    FCombineCallBack = Info.CombineCallBack;
    // The combine mode indexes a table of blend routines; StoreBlend calls the chosen one.
    FBlendMemEx = blend_pixel_alpha_by_mode[Info.CombineMode];
    switch (Info.DrawMode) {
    case dmOpaque:
        FAssignColor = &TRasterizer::StoreOpaque;
        break;
    case dmBlend:
        FAssignColor = &TRasterizer::StoreBlend;
        break;
    case dmTransparent:
        FAssignColor = &TRasterizer::StoreTransparent;
        break;
    case dmCustom:
        // Without an event the custom mode blends.
        FAssignColor = FCombineCallBack ? &TRasterizer::StoreCustom : &TRasterizer::StoreBlend;
        break;
    }
}

void TRasterizer::StoreOpaque(TColor32& Dst, TColor32 Src) {
    Dst = Src;
}

void TRasterizer::StoreBlend(TColor32& Dst, TColor32 Src) {
    (*FBlendMemEx)(Src, Dst, FSrcAlpha);
    EndBlending();
}

void TRasterizer::StoreTransparent(TColor32& Dst, TColor32 Src) {
    if (Src != FTransparentColor)
        Dst = Src;
}

void TRasterizer::StoreCustom(TColor32& Dst, TColor32 Src) {
    FCombineCallBack(Src, Dst, static_cast<TColor32>(FSrcAlpha));
}

void TRasterizer::Assign(const TPersistent* Source) {
    // The guard ends the update and then signals Changed on every exit, including when Assign
    // throws.
    BeginUpdate();
    struct end_update {
        TRasterizer& r;
        ~end_update() {
            r.EndUpdate();
            r.Changed();
        }
    } done{*this};
    if (const auto* bitmap = dynamic_cast<const TCustomBitmap32*>(Source))
        ApplyCombineInfo(CombineInfoOf(*bitmap));
    else
        TThreadPersistent::Assign(Source);
}

void TRasterizer::AssignTo(TPersistent* Dest) const {
    if (auto* rasterizer = dynamic_cast<TRasterizer*>(Dest)) {
        // Another rasterizer receives this one's published properties, so UpdateRowCount travels
        // along.
        CopyPublishedProperties(this, rasterizer, copyable_property_kinds());
        return;
    }
    TThreadPersistent::AssignTo(Dest);
}

void TRasterizer::Rasterize(TCustomBitmap32* Dst) {
    Rasterize(Dst, Dst->BoundsRect());
}

void TRasterizer::Rasterize(TCustomBitmap32* Dst, const TRect& DstRect, const TCombineInfo& CombineInfo) {
    ApplyCombineInfo(CombineInfo);
    Rasterize(Dst, DstRect);
}

void TRasterizer::Rasterize(TCustomBitmap32* Dst, const TRect& DstRect, const TCustomBitmap32* Src) {
    Rasterize(Dst, DstRect, CombineInfoOf(*Src));
}

void TRasterizer::Rasterize(TCustomBitmap32* Dst, const TRect& DstRect) {
    if (!FSampler)
        return;
    // The count is recorded so the guard below can close any BeginUpdate that DoRasterize left
    // open. The guard exists only after PrepareSampling succeeded, so FinalizeSampling always
    // pairs with it.
    const std::int32_t updateCount = Dst->UpdateCount();
    FSampler->PrepareSampling();
    struct finish {
        TCustomBitmap32* dst;
        TCustomSampler* sampler;
        std::int32_t count;
        ~finish() {
            while (dst->UpdateCount() > count)
                dst->EndUpdate();
            sampler->FinalizeSampling();
        }
    } done{Dst, FSampler, updateCount};
    TRect r;
    // Returning here still finalizes the sampler through the guard.
    if (!IntersectRects(r, DstRect, Dst->BoundsRect()) || RectIsEmpty(r))
        return;
    if (FSampler->HasBounds()) {
        // The sampler's float bounds are rounded outwards within r, so only pixels lying wholly
        // outside them are dropped.
        const TRect bounds = outward_within(FSampler->GetSampleBounds(), r);
        if (!IntersectRects(r, r, bounds) || RectIsEmpty(r))
            return;
    }
    DoRasterize(Dst, r);
}

const property_table& TRegularRasterizer::PublishedProperties() const {
    static const property_table table =
        property_table::of<TRegularRasterizer>(TRasterizer::PublishedProperties())
            .integer(u"UpdateRowCount", &TRegularRasterizer::UpdateRowCount, &TRegularRasterizer::SetUpdateRowCount, 0);
    return table;
}

void TRegularRasterizer::DoRasterize(TCustomBitmap32* Dst, const TRect& DstRect) {
    // rows counts the rows since the last report and firstRow is the top of that strip. With
    // UpdateRowCount 2 and rows 0..5, strips 0-2 and 2-4 are reported inside the loop, and 4-5
    // after it.
    std::int32_t rows = 0, firstRow = DstRect.Top;
    for (std::int32_t y = DstRect.Top; y < DstRect.Bottom; ++y) {
        TColor32* p = Dst->PixelPtr(DstRect.Left, y);
        for (std::int32_t x = DstRect.Left; x < DstRect.Right; ++x)
            AssignColor(*p++, Sampler()->GetSampleInt(x, y));
        // Because rows is at least 1 here, an UpdateRowCount of 0 or below never matches and no
        // strip is reported.
        if (++rows == FUpdateRowCount) {
            Dst->Changed({DstRect.Left, firstRow, DstRect.Right, y + 1}, AreaInfoRect);
            rows = 0;
            firstRow = y + 1;
        }
    }
    // The leftover partial strip is reported only when reporting is on.
    if (rows > 0 && FUpdateRowCount > 0)
        Dst->Changed({DstRect.Left, firstRow, DstRect.Right, DstRect.Bottom}, AreaInfoRect);
}

} // namespace kq
