/*
 * Implements the PNG and JPEG graphics and TPicture, which holds one graphic of whatever class its
 * data turns out to be. Each image class keeps decoded pixels and builds a 32-bit TBitmap cache
 * from them on the first Draw. Anything that replaces the pixels resets that cache and calls
 * Changed. TPicture picks a class from a stream's first bytes, rewinds the stream, lets the new
 * graphic read it and then fires OnChange. SetGraphic and Assign store copies made through the
 * target class's Assign.
 */
#include "framework/Pictures.h"

#include "framework/Streams.h"

#include <cstring>

namespace kq {

namespace {

// The copy is always of class T, whatever g's dynamic class is, and T's Assign decides what it
// takes from g.
template <class T>
std::unique_ptr<TGraphic> copy_of(const TGraphic& g) {
    auto copy = std::make_unique<T>();
    copy->Assign(&g);
    return copy;
}

} // namespace

// Each row of image.pixels is width packed 4-byte pixels, copied to that row's ScanLine. With
// width 3, a row is 12 bytes and row 2 starts at element 6.
std::unique_ptr<TBitmap> bitmap_from_raster(const raster_image& image) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(image.width, image.height);
    bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(bitmap->ScanLine(y), &image.pixels[static_cast<size_t>(y) * image.width],
                    static_cast<size_t>(image.width) * 4);
    return bitmap;
}

// --- TPngImage

TColor TPngImage::TransparentColor() const noexcept {
    const uint32_t c = FPicture.transparent_color;
    // Swaps the low and high colour bytes and drops the top byte, so 0x00112233 becomes
    // 0x00332211.
    return static_cast<TColor>((c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16);
}

void TPngImage::SetPixels(raster_image image) {
    // Resetting first drops every property left over from a previously loaded file.
    FPicture = png_picture{};
    FPicture.image = std::move(image);
    FPicture.transparency = TPngTransparencyMode::ptmPartial;
    FCache.reset();
    Changed();
}

void TPngImage::Assign(const TPersistent* source) {
    // Copies the pixels and the save options, but not the cache, which the next Draw rebuilds.
    if (auto* p = dynamic_cast<const TPngImage*>(source)) {
        FPicture = p->FPicture;
        FOptions = p->FOptions;
        FCache.reset();
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TPngImage::Draw(TCanvas& canvas, const RECT& rect) {
    if (Empty()) return;
    // Built lazily and kept until the pixels change.
    if (!FCache) FCache = bitmap_from_raster(FPicture.image);
    FCache->Draw(canvas, rect);
}

void TPngImage::LoadFromStream(TStream& stream) {
    FPicture = decode_png(read_to_end(stream));
    // Keeps the loaded file's colour type and interlacing, so SaveToStream writes them back the
    // same way.
    FOptions.color_type = FPicture.color_type;
    FOptions.interlaced = FPicture.interlaced;
    FCache.reset();
    Changed();
}

void TPngImage::SaveToStream(TStream& stream) {
    const std::vector<uint8_t> file = encode_png(FPicture.image, FOptions);
    stream.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
}

// --- TJPEGImage

void TJPEGImage::Assign(const TPersistent* source) {
    if (auto* j = dynamic_cast<const TJPEGImage*>(source)) {
        FImage = j->FImage;
        FCache.reset();
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TJPEGImage::Draw(TCanvas& canvas, const RECT& rect) {
    if (Empty()) return;
    if (!FCache) {
        FCache = bitmap_from_raster(FImage);
        // JPEG pixels carry no real alpha, so the bitmap's alpha bytes must not make it
        // see-through.
        FCache->SetAlphaFormat(TAlphaFormat::afIgnored); // always opaque
    }
    FCache->Draw(canvas, rect);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    FImage = decode_jpeg(read_to_end(stream));
    FCache.reset();
    Changed();
}

void TJPEGImage::SaveToStream(TStream&) { throw EInvalidGraphic(u"Saving JPEG images is not supported"); }

// --- TPicture

std::unique_ptr<TGraphic> graphic_for_signature(std::span<const std::uint8_t> data) {
    // A header shorter than the signature counts as no match and is never read past its end.
    auto starts = [&](std::initializer_list<uint8_t> sig) {
        return data.size() >= sig.size() && std::equal(sig.begin(), sig.end(), data.begin());
    };
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return std::make_unique<TPngImage>();
    if (starts({0xFF, 0xD8, 0xFF})) return std::make_unique<TJPEGImage>();
    if (starts({'B', 'M'})) return std::make_unique<TBitmap>();
    if (starts({0, 0, 1, 0})) return std::make_unique<TIcon>();
    if (is_enhanced_metafile(data) || is_placeable_metafile(data)) return std::make_unique<TMetafile>();
    return nullptr;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::changed() {
    if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(const TGraphic* value) {
    if (!value) {
        FGraphic.reset();
    } else if (dynamic_cast<const TPngImage*>(value)) {
        FGraphic = copy_of<TPngImage>(*value);
    } else if (dynamic_cast<const TJPEGImage*>(value)) {
        FGraphic = copy_of<TJPEGImage>(*value);
    } else if (dynamic_cast<const TIcon*>(value)) {
        FGraphic = copy_of<TIcon>(*value);
    } else if (dynamic_cast<const TMetafile*>(value)) {
        FGraphic = copy_of<TMetafile>(*value);
    } else {
        // Any other graphic, TBitmap included, is copied as a TBitmap.
        FGraphic = copy_of<TBitmap>(*value);
    }
    changed();
}

void TPicture::LoadFromStream(TStream& stream) {
    const std::int64_t start = stream.Position();
    // If the stream holds fewer bytes, got is smaller, and too short a header matches nothing and
    // raises below.
    uint8_t head[44] = {}; // as far as an enhanced metafile's signature
    const std::int64_t got = stream.Read(head, sizeof head);
    // Rewinds so the chosen graphic reads the file from its signature.
    stream.SetPosition(start);
    std::unique_ptr<TGraphic> graphic = graphic_for_signature(std::span(head, static_cast<size_t>(got)));
    if (!graphic) throw EInvalidGraphic(u"Unknown picture file format");
    graphic->LoadFromStream(stream);
    // The old graphic is replaced only after loading succeeds, so a failed load leaves it in
    // place.
    FGraphic = std::move(graphic);
    changed();
}

void TPicture::LoadFromFile(const String& file_name) {
    TFileStream stream(file_name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TPicture::SaveToStream(TStream& stream) {
    // An empty picture writes nothing.
    if (FGraphic) FGraphic->SaveToStream(stream);
}

void TPicture::SaveToFile(const String& file_name) {
    TFileStream stream(file_name, fmCreate);
    SaveToStream(stream);
}

void TPicture::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const TPicture*>(source)) {
        SetGraphic(p->FGraphic.get());
        return;
    }
    if (auto* g = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(g);
        return;
    }
    // A null source empties the picture; any other class goes to the base Assign.
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    TPersistent::Assign(source);
}

} // namespace kq
