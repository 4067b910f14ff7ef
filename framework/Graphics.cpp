/*
 * Wraps GDI fonts, brushes, pens and device contexts, and loads, saves and draws bitmaps, icons
 * and metafiles. TFont, TBrush and TPen hold their settings and make a GDI handle lazily: a change
 * marks the handle stale and fires OnChange, and the next Handle() call frees the old object and
 * builds a new one. TCanvas listens to those changes, swaps a stock object into its DC before
 * reselecting fresh handles, and remembers the DC's original objects so it can restore them when
 * the DC is detached. Each drawing call is bracketed by a canvas_use, so only the outermost one
 * calls FreeHandle. TBitmap owns a top-down DIB section that it draws through a memory DC held by
 * its own canvas, while TIcon and TMetafile own a GDI icon or enhanced metafile and parse or write
 * the file bytes themselves.
 */
#include "framework/Graphics.h"

#include "framework/Conversions.h"
#include "framework/ImageCodecs.h"
#include "framework/Properties.h"
#include "framework/Streams.h"

#include <algorithm>
#include <cstring>

namespace kq {

namespace {

// Returns the vertical logical pixels per inch of a window_dc, used to convert point sizes. It
// falls back to 96 when no DC could be had or when the DC reports a non-positive value.
int screen_pixels_per_inch() {
    const window_dc screen;
    const int ppi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return ppi > 0 ? ppi : 96;
}

// A little-endian word of a picture file's bytes.
std::uint16_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Callers must have checked that at + 1 lies inside bytes. The low byte comes first, so the
    // bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

} // namespace

// Reads everything from the stream's current position to its end. A position past the end gives a
// negative size, which is clamped to an empty vector, and then no read happens.
std::vector<std::uint8_t> read_to_end(TStream& stream) {
    const std::int64_t size = stream.Size() - stream.Position();
    std::vector<std::uint8_t> data(static_cast<size_t>(std::max<std::int64_t>(size, 0)));
    if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    return data;
}

std::int32_t ColorToRGB(TColor color) {
    // A negative colour names a system colour by its low byte and is looked up with GetSysColor.
    // Any other value is returned unchanged and used as the RGB value.
    if (color < 0) return static_cast<std::int32_t>(::GetSysColor(color & 0xFF));
    return color;
}

// --- Graphics objects

void TGraphicsObject::Changed() {
    // Only marks the handle stale rather than freeing it. A listener such as a canvas can then
    // still swap the old object out of its DC before the next Handle() call deletes it.
    FStale = true;
    if (OnChange) OnChange(this);
}

// On the first access after a change, frees the stale handle and returns null, which tells
// Handle() to build a new one. When the handle is not stale, returns the live handle, which is
// still null before first use.
HGDIOBJ TGraphicsObject::current_handle() noexcept {
    if (FStale) {
        FHandle.reset();
        FStale = false;
    }
    return FHandle.get();
}

TFont::TFont() : FPixelsPerInch(screen_pixels_per_inch()) {
    // The default height is 8 points, stored as a negative (character) height. At 96 pixels per
    // inch, -MulDiv(8, 96, 72) gives -11.
    FHeight = -::MulDiv(8, FPixelsPerInch, 72);
}

void TFont::Assign(const TPersistent* source) {
    if (auto* f = dynamic_cast<const TFont*>(source)) {
        FName = f->FName;
        // Height is rescaled between the two fonts' pixels per inch so that the point size stays
        // the same. For example, -13 at 120 ppi becomes MulDiv(-13, 96, 120) = -10 at 96 ppi.
        FHeight = ::MulDiv(f->FHeight, FPixelsPerInch, f->FPixelsPerInch);
        FColor = f->FColor;
        FStyle = f->FStyle;
        FCharset = f->FCharset;
        FPitch = f->FPitch;
        FQuality = f->FQuality;
        FAdopted.reset(); // a later change replaces an adopted handle not yet used
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

HFONT TFont::Handle() {
    // A handle adopted through SetHandle moves in only when no live handle exists. SetHandle's
    // Changed() made the previous handle stale, so the first current_handle() call frees it.
    // Otherwise the font is built from its properties through logfont_of, and a failure raises
    // out-of-resources.
    if (!current_handle() && FAdopted) FHandle = std::move(FAdopted);
    if (!current_handle()) {
        const LOGFONTW lf = logfont_of(*this);
        FHandle.reset(::CreateFontIndirectW(&lf));
        if (!FHandle) raise_out_of_resources();
    }
    return static_cast<HFONT>(FHandle.get());
}

void TFont::SetName(const String& value) {
    // An empty name is ignored, so the font always keeps a face name. Each setter that alters the
    // GDI font also drops an adopted handle, so the next Handle() builds from the properties
    // instead.
    if (value.empty() || value == FName) return;
    FName = value;
    FAdopted.reset();
    Changed();
}

const property_table& TFont::PublishedProperties() const {
    // Built once, on the first call, as an extension of the base class's table. Each entry pairs a
    // getter and setter with the names written for its values and, for every entry except Height,
    // a default.
    static const property_table table = property_table::of<TFont>(TGraphicsObject::PublishedProperties())
        .integer(u"Charset", &TFont::Charset, &TFont::SetCharset, std::uint8_t{DEFAULT_CHARSET})
        .color(u"Color", &TFont::Color, &TFont::SetColor, clWindowText)
        .integer(u"Height", &TFont::Height, &TFont::SetHeight)
        .string(u"Name", &TFont::Name, &TFont::SetName, String(u"Tahoma"))
        .set_of(u"Style", &TFont::Style, &TFont::SetStyle, {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"},
                TFontStyles{})
        .enumeration(u"Pitch", &TFont::Pitch, &TFont::SetPitch, {u"fpDefault", u"fpVariable", u"fpFixed"},
                     TFontPitch::fpDefault)
        .enumeration(u"Quality", &TFont::Quality, &TFont::SetQuality,
                     {u"fqDefault", u"fqDraft", u"fqProof", u"fqNonAntialiased", u"fqAntialiased", u"fqClearType",
                      u"fqClearTypeNatural"},
                     TFontQuality::fqDefault);
    return table;
}

void TFont::SetPitch(TFontPitch value) {
    if (value == FPitch) return;
    FPitch = value;
    FAdopted.reset();
    Changed();
}

void TFont::SetQuality(TFontQuality value) {
    if (value == FQuality) return;
    FQuality = value;
    FAdopted.reset();
    Changed();
}

void TFont::SetHandle(HFONT value) {
    // Takes ownership of the handle only when GetObjectW reads a whole LOGFONTW from it, and that
    // structure then fills the properties. Colour is not part of a GDI font and is left unchanged.
    unique_gdi_object adopted{value};
    LOGFONTW lf{};
    if (!value || ::GetObjectW(value, sizeof lf, &lf) != sizeof lf) {
        adopted.release(); // not ours to free when it is no font
        throw EInvalidOperation(u"Invalid font handle");
    }
    FName = from_wide(lf.lfFaceName);
    FHeight = lf.lfHeight;
    FStyle = TFontStyles{};
    // Weights at or above FW_BOLD count as bold; every lighter weight is read back as normal.
    if (lf.lfWeight >= FW_BOLD) FStyle.include(TFontStyle::fsBold);
    if (lf.lfItalic) FStyle.include(TFontStyle::fsItalic);
    if (lf.lfUnderline) FStyle.include(TFontStyle::fsUnderline);
    if (lf.lfStrikeOut) FStyle.include(TFontStyle::fsStrikeOut);
    FCharset = lf.lfCharSet;
    // The low two bits of lfPitchAndFamily hold the pitch; the family bits are dropped.
    const int pitch = lf.lfPitchAndFamily & 3;
    FPitch = pitch == FIXED_PITCH ? TFontPitch::fpFixed : pitch == VARIABLE_PITCH ? TFontPitch::fpVariable
                                                                                 : TFontPitch::fpDefault;
    // Quality values from 0 to CLEARTYPE_NATURAL_QUALITY are cast by number, which relies on
    // TFontQuality listing its values in GDI's order. Larger values become fqDefault.
    FQuality = lf.lfQuality <= CLEARTYPE_NATURAL_QUALITY ? static_cast<TFontQuality>(lf.lfQuality)
                                                          : TFontQuality::fqDefault;
    // The adopted handle waits in FAdopted until Handle() next runs; Changed() marks the current
    // handle stale.
    FAdopted = std::move(adopted);
    Changed();
}

LOGFONTW logfont_of(const TFont& font) {
    // Fields not set here stay zero, so width, escapement and the like take GDI defaults.
    LOGFONTW lf{};
    lf.lfHeight = font.Height();
    lf.lfWeight = font.Style().contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = font.Style().contains(TFontStyle::fsItalic);
    lf.lfUnderline = font.Style().contains(TFontStyle::fsUnderline);
    lf.lfStrikeOut = font.Style().contains(TFontStyle::fsStrikeOut);
    lf.lfCharSet = font.Charset();
    lf.lfQuality = static_cast<BYTE>(font.Quality());
    lf.lfPitchAndFamily = font.Pitch() == TFontPitch::fpFixed      ? FIXED_PITCH
                          : font.Pitch() == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                                   : DEFAULT_PITCH;
    // A face named "Default", matched by SameText, is replaced by a fixed face. The copy is cut to
    // LF_FACESIZE - 1 characters so that the zeroed array keeps its terminator. It copies String
    // characters as wchar_t.
    const String face = SameText(font.Name(), u"Default") ? String(u"MS Sans Serif") : font.Name();
    const size_t n = std::min(face.size(), size_t{LF_FACESIZE - 1});
    std::memcpy(lf.lfFaceName, face.data(), n * sizeof(wchar_t));
    return lf;
}

// Converts the negative character height back to points: -11 at 96 ppi gives -MulDiv(-11, 72, 96)
// = 8. A positive (cell) height yields a negative size.
int TFont::Size() const { return -::MulDiv(FHeight, 72, FPixelsPerInch); }

// Converts points to a negative character height at this font's ppi: 12 points at 96 ppi gives
// -16.
void TFont::SetSize(int value) { SetHeight(-::MulDiv(value, FPixelsPerInch, 72)); }

void TFont::SetHeight(int value) {
    if (value == FHeight) return;
    FHeight = value;
    FAdopted.reset();
    Changed();
}

void TFont::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    // The colour is not part of the GDI font: keep the handle.
    if (OnChange) OnChange(this);
}

void TFont::SetStyle(TFontStyles value) {
    if (value == FStyle) return;
    FStyle = value;
    FAdopted.reset();
    Changed();
}

void TFont::SetCharset(std::uint8_t value) {
    if (value == FCharset) return;
    FCharset = value;
    FAdopted.reset();
    Changed();
}

void TBrush::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBrush*>(source)) {
        // Copies only colour and style. Changed() marks the handle stale, so it is rebuilt on next
        // use.
        FColor = b->FColor;
        FStyle = b->FStyle;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

HBRUSH TBrush::Handle() {
    // A clear brush hands out the stock null brush, which is not owned and never goes into
    // FHandle.
    if (FStyle == TBrushStyle::bsClear) return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    if (!current_handle()) {
        FHandle.reset(::CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(FColor))));
        if (!FHandle) raise_out_of_resources();
    }
    return static_cast<HBRUSH>(FHandle.get());
}

void TBrush::SetColor(TColor value) {
    // Returns early only when nothing would change. Setting the same colour on a clear brush still
    // turns it solid.
    if (value == FColor && FStyle == TBrushStyle::bsSolid) return;
    FColor = value;
    // Picking a colour makes a clear brush solid again.
    FStyle = TBrushStyle::bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle value) {
    if (value == FStyle) return;
    FStyle = value;
    Changed();
}

void TPen::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const TPen*>(source)) {
        FColor = p->FColor;
        FWidth = p->FWidth;
        FStyle = p->FStyle;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

HPEN TPen::Handle() {
    if (!current_handle()) {
        // Indexed by the TPenStyle value, so the enum must list its seven styles in this order.
        static constexpr int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
        FHandle.reset(::CreatePen(styles[static_cast<int>(FStyle)], FWidth, static_cast<COLORREF>(ColorToRGB(FColor))));
        if (!FHandle) raise_out_of_resources();
    }
    return static_cast<HPEN>(FHandle.get());
}

void TPen::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    Changed();
}

void TPen::SetWidth(int value) {
    // Negative widths are ignored. Width 0 is accepted, and GDI draws such a pen one pixel wide.
    if (value == FWidth || value < 0) return;
    FWidth = value;
    Changed();
}

void TPen::SetStyle(TPenStyle value) {
    if (value == FStyle) return;
    FStyle = value;
    Changed();
}

// --- Canvas

TCanvas::TCanvas() {
    // A changed object is deselected before its old GDI handle is deleted (a selected one cannot be).
    FFont.OnChange = [this](TObject*) {
        // Changed() has already set FStale, so the old font is deleted only inside the Handle()
        // call in SelectObjects, after the stock font has replaced it in the DC. The canvas's own
        // OnChange fires whether or not a DC is attached. The brush and pen listeners below follow
        // the same order with their own stock objects.
        if (FHandle) {
            ::SelectObject(FHandle, ::GetStockObject(SYSTEM_FONT));
            SelectObjects();
        }
        if (OnChange) OnChange(this);
    };
    FBrush.OnChange = [this](TObject*) {
        if (FHandle) {
            ::SelectObject(FHandle, ::GetStockObject(NULL_BRUSH));
            SelectObjects();
        }
        if (OnChange) OnChange(this);
    };
    FPen.OnChange = [this](TObject*) {
        if (FHandle) {
            ::SelectObject(FHandle, ::GetStockObject(BLACK_PEN));
            SelectObjects();
        }
        if (OnChange) OnChange(this);
    };
}

// Detaching restores the DC's original objects, so none of this canvas's handles is still selected
// when they are freed.
TCanvas::~TCanvas() { SetHandle(nullptr); }

HDC TCanvas::Handle() {
    RequiredState();
    return FHandle;
}

void TCanvas::SetHandle(HDC value) {
    if (value == FHandle) return;
    // The old DC gets its originals back first. The new DC then receives this canvas's objects and
    // has its own originals recorded.
    if (FHandle) RestoreObjects();
    FHandle = value;
    if (FHandle) SelectObjects();
}

void TCanvas::RequiredState() {
    // CreateHandle is virtual. If it leaves FHandle null, drawing is refused with an exception.
    if (!FHandle) CreateHandle();
    if (!FHandle) throw EInvalidOperation(u"Canvas does not allow drawing");
}

void TCanvas::SelectObjects() {
    // Each Handle() call here may build a GDI object and throw when resources run out. Text colour
    // comes from the font and background colour from the brush, and a clear brush also makes text
    // backgrounds transparent.
    const HGDIOBJ font = ::SelectObject(FHandle, FFont.Handle());
    const HGDIOBJ brush = ::SelectObject(FHandle, FBrush.Handle());
    const HGDIOBJ pen = ::SelectObject(FHandle, FPen.Handle());
    // Only the first selection after attaching records what SelectObject returned, which are the
    // DC's own objects. Later reselections return stock or stale objects, which must not overwrite
    // those records.
    if (!FOldFont) {
        FOldFont = font;
        FOldBrush = brush;
        FOldPen = pen;
    }
    ::SetTextColor(FHandle, static_cast<COLORREF>(ColorToRGB(FFont.Color())));
    ::SetBkColor(FHandle, static_cast<COLORREF>(ColorToRGB(FBrush.Color())));
    ::SetBkMode(FHandle, FBrush.Style() == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE);
}

void TCanvas::RestoreObjects() {
    // Nothing is restored unless SelectObjects recorded originals. Clearing the records lets the
    // next attach record them afresh.
    if (!FOldFont) return;
    ::SelectObject(FHandle, FOldFont);
    ::SelectObject(FHandle, FOldBrush);
    ::SelectObject(FHandle, FOldPen);
    FOldFont = FOldBrush = FOldPen = nullptr;
}

// Brackets one drawing operation; the outermost one's end lets the canvas give back a borrowed DC.
class canvas_use {
public:
    // Counts nested operations on the canvas; Draw with an opacity calling Draw is one example.
    // Only the destructor that brings the count to zero calls FreeHandle, so the DC is not
    // released in the middle of an operation.
    explicit canvas_use(TCanvas& canvas) noexcept : FCanvas(canvas) { ++FCanvas.FUseDepth; }
    canvas_use(const canvas_use&) = delete;
    canvas_use& operator=(const canvas_use&) = delete;
    ~canvas_use() {
        if (--FCanvas.FUseDepth == 0) FCanvas.FreeHandle();
    }

private:
    TCanvas& FCanvas;
};

RECT TCanvas::ClipRect() {
    const canvas_use use(*this);
    // The GetClipBox result is ignored, so on an error the rectangle stays all zero.
    RECT r{};
    ::GetClipBox(Handle(), &r);
    return r;
}

void TCanvas::MoveTo(int x, int y) {
    const canvas_use use(*this);
    ::MoveToEx(Handle(), x, y, nullptr);
}
void TCanvas::LineTo(int x, int y) {
    const canvas_use use(*this);
    ::LineTo(Handle(), x, y);
}
void TCanvas::Rectangle(const RECT& rect) {
    const canvas_use use(*this);
    ::Rectangle(Handle(), rect.left, rect.top, rect.right, rect.bottom);
}

void TCanvas::FillRect(const RECT& rect) {
    const canvas_use use(*this);
    // A clear brush draws nothing at all.
    if (FBrush.Style() != TBrushStyle::bsClear) ::FillRect(Handle(), &rect, FBrush.Handle());
}

void TCanvas::FrameRect(const RECT& rect) {
    const canvas_use use(*this);
    if (FBrush.Style() != TBrushStyle::bsClear) ::FrameRect(Handle(), &rect, FBrush.Handle());
}

void TCanvas::Polygon(const POINT* points, int count) {
    const canvas_use use(*this);
    ::Polygon(Handle(), points, count);
}

COLORREF TCanvas::Pixel(int x, int y) {
    const canvas_use use(*this);
    // GetPixel returns CLR_INVALID for a point outside the clip region.
    return ::GetPixel(Handle(), x, y);
}
void TCanvas::SetPixel(int x, int y, TColor color) {
    const canvas_use use(*this);
    ::SetPixelV(Handle(), x, y, static_cast<COLORREF>(ColorToRGB(color)));
}

void TCanvas::TextOut(int x, int y, const String& text) {
    // After drawing, the current position moves to just past the text, ready for a following
    // LineTo. FHandle is valid there because Handle() ran within the same use.
    const canvas_use use(*this);
    ::ExtTextOutW(Handle(), x, y, 0, nullptr, wide(text), static_cast<UINT>(text.size()), nullptr);
    ::MoveToEx(FHandle, x + TextWidth(text), y, nullptr);
}

void TCanvas::TextRect(const RECT& rect, int x, int y, const String& text) {
    const canvas_use use(*this);
    // A clear brush leaves the area around the glyphs untouched; otherwise ETO_OPAQUE fills the
    // whole rectangle with the background colour. The text is clipped to rect either way.
    const UINT opaque = FBrush.Style() == TBrushStyle::bsClear ? 0 : ETO_OPAQUE;
    ::ExtTextOutW(Handle(), x, y, ETO_CLIPPED | opaque, &rect, wide(text), static_cast<UINT>(text.size()), nullptr);
}

void TCanvas::TextRect(RECT& rect, const String& text, UINT format) {
    // The rectangle is passed by reference because DrawTextW with DT_CALCRECT writes the measured
    // size back into it.
    const canvas_use use(*this);
    ::DrawTextW(Handle(), wide(text), static_cast<int>(text.size()), &rect, format);
}

SIZE TCanvas::TextExtent(const String& text) {
    const canvas_use use(*this);
    SIZE s{};
    ::GetTextExtentPoint32W(Handle(), wide(text), static_cast<int>(text.size()), &s);
    return s;
}

void TCanvas::Draw(int x, int y, TGraphic& graphic) {
    const canvas_use use(*this);
    if (graphic.Empty()) return;
    // The graphic is drawn at its natural size, with its top-left corner at x, y.
    graphic.Draw(*this, RECT{x, y, x + graphic.Width(), y + graphic.Height()});
}

void TCanvas::Draw(int x, int y, TGraphic& graphic, std::uint8_t opacity) {
    const canvas_use use(*this);
    if (graphic.Empty()) return;
    // Full opacity needs no blend and takes the plain path.
    if (opacity == 255) {
        Draw(x, y, graphic);
        return;
    }
    // The graphic lands on a copy of what lies under it, which is then mixed in at the opacity.
    const int w = graphic.Width(), h = graphic.Height();
    // A 32-bit bitmap of the graphic's size; its DC is created lazily by its canvas.
    TBitmap layer;
    layer.SetPixelFormat(TPixelFormat::pf32bit);
    layer.SetSize(w, h);
    ::BitBlt(layer.Canvas().Handle(), 0, 0, w, h, Handle(), x, y, SRCCOPY);
    graphic.Draw(layer.Canvas(), RECT{0, 0, w, h});
    // Uses a constant source alpha only, with no per-pixel alpha: opacity 128 mixes about half of
    // the layer over the destination.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, 0};
    ::AlphaBlend(Handle(), x, y, w, h, layer.Canvas().Handle(), 0, 0, w, h, blend);
}

void TCanvas::StretchDraw(const RECT& rect, TGraphic& graphic) {
    const canvas_use use(*this);
    // The graphic is scaled to fill rect.
    if (!graphic.Empty()) graphic.Draw(*this, rect);
}

void TCanvas::CopyRect(const RECT& dest, TCanvas& source, const RECT& source_rect) {
    // StretchBlt scales when the two rectangles differ in size; both canvases must be able to
    // supply a DC.
    const canvas_use use(*this);
    ::StretchBlt(Handle(), dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source.Handle(),
                 source_rect.left, source_rect.top, source_rect.right - source_rect.left,
                 source_rect.bottom - source_rect.top, SRCCOPY);
}

// --- Graphic base

void TGraphic::Changed() {
    if (OnChange) OnChange(this);
}

void TGraphic::SetTransparent(bool value) {
    if (value == FTransparent) return;
    FTransparent = value;
    Changed();
}

void TGraphic::LoadFromFile(const String& file_name) {
    // Other processes may still read the file but not write to it; the subclass's LoadFromStream
    // does the parsing.
    TFileStream stream(file_name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const String& file_name) {
    // fmCreate creates the file or truncates an existing one.
    TFileStream stream(file_name, fmCreate);
    SaveToStream(stream);
}

// --- Bitmap

// The bitmap's canvas draws through a memory DC with the DIB selected, made on first use.
class TBitmap::bitmap_canvas : public TCanvas {
public:
    // Holds only a reference, so the owner must outlive this canvas; TBitmap's destructor frees
    // the canvas first.
    explicit bitmap_canvas(TBitmap& owner) : FOwner(owner) {}
    ~bitmap_canvas() override { FreeContext(); }

    void FreeContext() {
        // Order matters here. SetHandle(nullptr) first restores the DC's original font, brush and
        // pen. The DC's original bitmap then replaces the DIB, so the DIB is no longer selected
        // when the DC is deleted.
        if (!FDC) return;
        SetHandle(nullptr);
        ::SelectObject(FDC.get(), FOldBitmap);
        FDC.reset();
    }

protected:
    void CreateHandle() override {
        // The owner's DIB is selected into the fresh memory DC before SetHandle selects the canvas
        // objects.
        FDC.reset(::CreateCompatibleDC(nullptr));
        if (!FDC) raise_out_of_resources();
        FOldBitmap = ::SelectObject(FDC.get(), FOwner.Handle());
        SetHandle(FDC.get());
    }

private:
    TBitmap& FOwner;
    unique_hdc FDC;
    HGDIOBJ FOldBitmap = nullptr;
};

TBitmap::TBitmap() : FCanvas(std::make_unique<bitmap_canvas>(*this)) {}
// The canvas goes first and swaps the DIB out of its DC before the DIB itself is freed.
TBitmap::~TBitmap() { FCanvas.reset(); }

int TBitmap::stride() const noexcept {
    const int bytes = FPixelFormat == TPixelFormat::pf32bit ? 4 : 3;
    // Bytes per DIB row, rounded up to a multiple of four: width 5 gives 15 bytes at 24-bit,
    // padded to 16, and 20 bytes at 32-bit.
    return (FWidth * bytes + 3) & ~3;
}

void TBitmap::Recreate(int width, int height, TPixelFormat format) {
    // Negative sizes are clamped to zero. A zero width or height leaves no DIB and null bits,
    // although the sizes are still recorded.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Keep what fits of the old pixels, as a resized picture does.
    std::vector<uint8_t> old;
    const int old_width = FWidth, old_height = FHeight, old_stride = stride();
    const int bytes_old = FPixelFormat == TPixelFormat::pf32bit ? 4 : 3;
    // With no DIB, one of the old sizes is zero, so nothing is copied and the copy loop below runs
    // no times.
    if (FBits) old.assign(FBits, FBits + static_cast<size_t>(old_stride) * old_height);

    // The DC must give up the DIB before the DIB is deleted.
    FCanvas->FreeContext();
    FDib.reset();
    FBits = nullptr;
    FWidth = width;
    FHeight = height;
    FPixelFormat = format;
    if (width > 0 && height > 0) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so ScanLine(0) is the top row.
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = format == TPixelFormat::pf32bit ? 32 : 24;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        FDib.reset(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!FDib) {
            // The sizes are zeroed before raising so that the object reads as empty, matching its
            // null bits.
            FWidth = FHeight = 0;
            raise_out_of_resources();
        }
        FBits = static_cast<uint8_t*>(bits);
        const int bytes_new = format == TPixelFormat::pf32bit ? 4 : 3;
        // For each pixel in the overlap, only the three colour bytes are copied, never an old
        // alpha byte. By this point stride() already returns the new row size.
        for (int y = 0; y < std::min(old_height, height); ++y)
            for (int x = 0; x < std::min(old_width, width); ++x)
                std::memcpy(FBits + static_cast<size_t>(y) * stride() + x * bytes_new,
                            old.data() + static_cast<size_t>(y) * old_stride + x * bytes_old, 3);
    }
    Changed();
}

void TBitmap::SetSize(int width, int height) {
    // Rebuilds only on a real change of size, keeping the overlapping pixels.
    if (width != FWidth || height != FHeight) Recreate(width, height, FPixelFormat);
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
    if (value != FPixelFormat) Recreate(FWidth, FHeight, value);
}

void* TBitmap::ScanLine(int row) {
    // Rows count from the top, because the DIB is top-down.
    if (row < 0 || row >= FHeight) throw EInvalidGraphic(u"Scan line index out of range");
    ::GdiFlush(); // pending GDI drawing must reach the bits first
    return FBits + static_cast<size_t>(row) * stride();
}

HBITMAP TBitmap::Handle() { return FDib.get(); }

TCanvas& TBitmap::Canvas() { return *FCanvas; }

void TBitmap::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBitmap*>(source)) {
        // Self-assignment returns early. Recreate(0, 0) first empties the bitmap so that the
        // second Recreate carries over no old pixels. Both bitmaps then share format and width, so
        // one memcpy of stride times height copies every pixel.
        if (b == this) return;
        FAlphaFormat = b->FAlphaFormat;
        FTransparent = b->FTransparent;
        Recreate(0, 0, b->FPixelFormat);
        Recreate(b->FWidth, b->FHeight, b->FPixelFormat);
        ::GdiFlush();
        if (FBits) std::memcpy(FBits, b->FBits, static_cast<size_t>(stride()) * FHeight);
        return;
    }
    if (auto* g = dynamic_cast<const TGraphic*>(source)) {
        // Any other graphic is drawn onto a cleared 32-bit bitmap of its own size, and its alpha
        // is marked as defined.
        auto& graphic = const_cast<TGraphic&>(*g);
        Recreate(0, 0, TPixelFormat::pf32bit);
        Recreate(graphic.Width(), graphic.Height(), TPixelFormat::pf32bit);
        FAlphaFormat = TAlphaFormat::afDefined;
        if (!graphic.Empty()) graphic.Draw(Canvas(), RECT{0, 0, FWidth, FHeight});
        ::GdiFlush();
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas& canvas, const RECT& rect) {
    if (Empty()) return;
    // Drawing goes through this bitmap's canvas DC, which is created on first use, and scales to
    // rect.
    const HDC source = Canvas().Handle();
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (FPixelFormat == TPixelFormat::pf32bit && FAlphaFormat != TAlphaFormat::afIgnored) {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // Premultiplied pixels go straight to AlphaBlend with per-pixel alpha.
        if (FAlphaFormat == TAlphaFormat::afPremultiplied) {
            ::AlphaBlend(canvas.Handle(), rect.left, rect.top, w, h, source, 0, 0, FWidth, FHeight, blend);
            return;
        }
        // AlphaBlend wants premultiplied pixels: blend a premultiplied copy.
        TBitmap copy;
        // A colour of 200 with alpha 128 becomes (200 * 128 + 127) / 255 = 100. The copy is marked
        // premultiplied, so its Draw takes the branch above and does not recurse again.
        copy.Assign(this);
        copy.SetAlphaFormat(TAlphaFormat::afPremultiplied);
        for (int y = 0; y < FHeight; ++y) {
            auto* p = static_cast<uint8_t*>(copy.ScanLine(y));
            for (int x = 0; x < FWidth; ++x, p += 4)
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
        }
        copy.Draw(canvas, rect);
        return;
    }
    if (FTransparent) {
        // The key colour is the bottom-left pixel, and every pixel of that colour is left out.
        const COLORREF key = ::GetPixel(source, 0, FHeight - 1);
        ::TransparentBlt(canvas.Handle(), rect.left, rect.top, w, h, source, 0, 0, FWidth, FHeight, key);
        return;
    }
    ::StretchBlt(canvas.Handle(), rect.left, rect.top, w, h, source, 0, 0, FWidth, FHeight, SRCCOPY);
}

void TBitmap::LoadFromStream(TStream& stream) {
    const bmp_picture pic = decode_bmp(read_to_end(stream));
    const TPixelFormat format = pic.has_alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
    // Two Recreate calls so no old pixels survive into the loaded image. Each decoded 32-bit pixel
    // gives its low three or four bytes, in memory order, to the row.
    Recreate(0, 0, format);
    Recreate(pic.image.width, pic.image.height, format);
    FAlphaFormat = pic.has_alpha ? TAlphaFormat::afDefined : TAlphaFormat::afIgnored;
    const int bytes = format == TPixelFormat::pf32bit ? 4 : 3;
    for (int y = 0; y < FHeight; ++y) {
        uint8_t* row = static_cast<uint8_t*>(ScanLine(y));
        for (int x = 0; x < FWidth; ++x) {
            const uint32_t p = pic.image.at(x, y);
            std::memcpy(row + x * bytes, &p, bytes);
        }
    }
    Changed();
}

void TBitmap::SaveToStream(TStream& stream) {
    // ScanLine flushes GDI, so drawing done on the canvas reaches the saved pixels. In 24-bit mode
    // only the low three bytes are copied, so the high byte set by p's starting value stays and
    // the image records full alpha.
    raster_image image;
    image.width = FWidth;
    image.height = FHeight;
    image.pixels.resize(static_cast<size_t>(FWidth) * FHeight);
    const int bytes = FPixelFormat == TPixelFormat::pf32bit ? 4 : 3;
    for (int y = 0; y < FHeight; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(ScanLine(y));
        for (int x = 0; x < FWidth; ++x) {
            uint32_t p = 0xFF000000u;
            std::memcpy(&p, row + x * bytes, bytes);
            image.at(x, y) = p;
        }
    }
    const std::vector<uint8_t> file = encode_bmp(image, FPixelFormat == TPixelFormat::pf32bit ? 32 : 24);
    stream.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
}

// --- Icon

TIcon::TIcon() { FTransparent = true; }
TIcon::~TIcon() = default;

void TIcon::SetHandle(HICON value) {
    // Takes ownership of the handle and frees any previous icon. GetIconInfo hands out new colour
    // and mask bitmaps, which the wrappers delete. A monochrome icon has no colour bitmap and its
    // mask stacks two halves, so a 32 by 64 mask gives a 32 by 32 icon. If GetIconInfo fails, the
    // sizes stay zero.
    FIcon.reset(value);
    FWidth = FHeight = 0;
    if (value) {
        ICONINFO info{};
        if (::GetIconInfo(value, &info)) {
            unique_hbitmap colour(info.hbmColor), mask(info.hbmMask);
            BITMAP bm{};
            ::GetObjectW(colour ? colour.get() : mask.get(), sizeof bm, &bm);
            FWidth = bm.bmWidth;
            FHeight = colour ? bm.bmHeight : bm.bmHeight / 2;
        }
    }
    Changed();
}

HICON TIcon::ReleaseHandle() {
    // Hands ownership to the caller and leaves the icon empty, without firing Changed.
    FWidth = FHeight = 0;
    return FIcon.release();
}

void TIcon::Assign(const TPersistent* source) {
    if (auto* i = dynamic_cast<const TIcon*>(source)) {
        if (i == this) return;
        // CopyIcon gives an independent handle, so each icon frees its own.
        SetHandle(i->FIcon ? ::CopyIcon(i->FIcon.get()) : nullptr);
        return;
    }
    TGraphic::Assign(source);
}

void TIcon::Draw(TCanvas& canvas, const RECT& rect) {
    // DrawIconEx scales the icon to the rectangle.
    if (FIcon)
        ::DrawIconEx(canvas.Handle(), rect.left, rect.top, FIcon.get(), rect.right - rect.left,
                     rect.bottom - rect.top, 0, nullptr, DI_NORMAL);
}

void TIcon::LoadFromStream(TStream& stream) {
    // Only the first directory entry is loaded. The 6-byte header must read 0, 1 and a non-zero
    // count. The 16-byte entry's size and offset, at bytes 8 and 12 of the entry, must lie inside
    // the file; the offset is compared first so that file.size() - offset cannot wrap. The entry's
    // width and height bytes are passed as the wanted size.
    const std::vector<uint8_t> file = read_to_end(stream);
    // Joins two little-endian words, low word first.
    auto le32 = [&](size_t at) { return uint32_t{le16(file, at)} | uint32_t{le16(file, at + 2)} << 16; };
    if (file.size() < 6 + 16 || le16(file, 0) != 0 || le16(file, 2) != 1 || le16(file, 4) == 0)
        throw EInvalidGraphic(u"Invalid icon image: not an icon file");
    const uint32_t size = le32(6 + 8), offset = le32(6 + 12);
    if (offset > file.size() || file.size() - offset < size || size < sizeof(BITMAPINFOHEADER))
        throw EInvalidGraphic(u"Invalid icon image: truncated file");
    HICON icon = ::CreateIconFromResourceEx(const_cast<PBYTE>(file.data() + offset), size, TRUE, 0x00030000,
                                            file[6], file[7], LR_DEFAULTCOLOR);
    if (!icon) throw EInvalidGraphic(u"Invalid icon image: corrupted image data");
    SetHandle(icon);
}

void TIcon::SaveToStream(TStream& stream) {
    // Writes a one-image icon file: a 6-byte header, then one 16-byte directory entry pointing at
    // offset 22 (6 + 16). A 40-byte BITMAPINFOHEADER follows, with its height doubled to cover
    // colour plus mask, and then the 32-bit pixels and the AND mask.
    if (!FIcon) throw EInvalidGraphic(u"Cannot save an empty icon");
    ICONINFO info{};
    if (!::GetIconInfo(FIcon.get(), &info)) RaiseLastOSError();
    unique_hbitmap colour(info.hbmColor), mask(info.hbmMask);
    const int w = FWidth, h = FHeight;
    // Colour pixels as 32-bit bottom-up rows, then the 1-bit AND mask, as the icon format stores them.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // Mask rows hold 1 bit per pixel, padded to 32 bits: width 32 gives (32 + 31) / 32 * 4 = 4
    // bytes, and width 33 gives 8.
    const size_t mask_stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    std::vector<uint8_t> and_mask(mask_stride * h);
    const window_dc screen_dc;
    const HDC screen = screen_dc.get();
    BITMAPINFO bi{};
    // A positive height asks GetDIBits for bottom-up rows, the order in which the file stores
    // them.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    if (colour) ::GetDIBits(screen, colour.get(), 0, static_cast<UINT>(h), pixels.data(), &bi, DIB_RGB_COLORS);
    // Leaves room for the two-entry colour table that GetDIBits writes after the header of a 1-bit
    // bitmap.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } mono{};
    mono.header = {sizeof(BITMAPINFOHEADER), w, h, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    ::GetDIBits(screen, mask.get(), 0, static_cast<UINT>(h), and_mask.data(), reinterpret_cast<BITMAPINFO*>(&mono),
                DIB_RGB_COLORS);
    // An icon without alpha: opaque wherever the mask shows the colour.
    bool any_alpha = false;
    for (size_t i = 3; i < pixels.size(); i += 4) any_alpha |= pixels[i] != 0;
    if (!any_alpha)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Mask bits run from the high bit of each byte, and a set bit makes the pixel
                // transparent.
                const bool hidden = (and_mask[y * mask_stride + x / 8] >> (7 - x % 8)) & 1;
                pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] = hidden ? 0 : 255;
            }

    std::vector<uint8_t> out;
    auto p16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto p32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    // For a 32 by 32 icon this is 40 + 4096 + 128 = 4264 bytes.
    const uint32_t image_size = static_cast<uint32_t>(40 + pixels.size() + and_mask.size());
    p16(0);
    p16(1);
    p16(1);
    // A dimension of 256 or more is written as 0, the directory's way of recording 256.
    out.push_back(static_cast<uint8_t>(w >= 256 ? 0 : w));
    out.push_back(static_cast<uint8_t>(h >= 256 ? 0 : h));
    out.push_back(0);
    out.push_back(0);
    p16(1);
    p16(32);
    p32(image_size);
    p32(22);
    p32(40);
    p32(static_cast<uint32_t>(w));
    p32(static_cast<uint32_t>(h * 2));
    p16(1);
    p16(32);
    // The six zero DWORDs fill the rest of the 40-byte header, from compression through important
    // colours.
    for (int i = 0; i < 6; ++i) p32(0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    out.insert(out.end(), and_mask.begin(), and_mask.end());
    stream.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
}

// --- Metafile

TMetafile::TMetafile() { FTransparent = true; }
TMetafile::~TMetafile() = default;

void TMetafile::SetHandle(HENHMETAFILE value) {
    // Takes ownership and frees the previous metafile. A 2540-unit frame recorded on a device 1920
    // pixels and 508 mm wide gives MulDiv(2540, 1920, 50800) = 96 pixels. Without a readable
    // header or positive millimetre sizes, the size stays zero.
    FMetafile.reset(value);
    FWidth = FHeight = 0;
    ENHMETAHEADER header{};
    if (value && ::GetEnhMetaFileHeader(value, sizeof header, &header) != 0 && header.szlMillimeters.cx > 0 &&
        header.szlMillimeters.cy > 0) {
        // The frame is in hundredths of a millimetre; the header tells the recording device's pixels per mm.
        FWidth = ::MulDiv(header.rclFrame.right - header.rclFrame.left, header.szlDevice.cx,
                          header.szlMillimeters.cx * 100);
        FHeight = ::MulDiv(header.rclFrame.bottom - header.rclFrame.top, header.szlDevice.cy,
                           header.szlMillimeters.cy * 100);
    }
    Changed();
}

void TMetafile::Assign(const TPersistent* source) {
    if (auto* m = dynamic_cast<const TMetafile*>(source)) {
        if (m == this) return;
        // CopyEnhMetaFileW with no file name makes an in-memory copy, which the new owner frees on
        // its own.
        SetHandle(m->FMetafile ? ::CopyEnhMetaFileW(m->FMetafile.get(), nullptr) : nullptr);
        return;
    }
    TGraphic::Assign(source);
}

void TMetafile::Draw(TCanvas& canvas, const RECT& rect) {
    // The metafile is stretched to fit rect.
    if (FMetafile)
        ::PlayEnhMetaFile(canvas.Handle(), FMetafile.get(), &rect);
}

namespace {

// Number of bytes in the placeable header that precedes the Windows metafile records.
constexpr std::size_t placeable_header_size = 22;

// A placeable metafile file: its Windows metafile records played into the header's bounding box.
unique_henhmetafile enhanced_from_placeable(const std::vector<std::uint8_t>& file) {
    // Returns an empty handle for a short file, a checksum mismatch, zero units per inch, or an
    // empty or inverted box. The checksum is the XOR of the header's first ten words, compared
    // with the word at offset 20.
    if (file.size() <= placeable_header_size) return {};
    std::uint16_t sum = 0;
    for (std::size_t at = 0; at < placeable_header_size - 2; at += 2)
        sum ^= le16(file, at);
    // The box corners are signed words: left and top at offsets 6 and 8, right and bottom at 10
    // and 12.
    const int width = static_cast<std::int16_t>(le16(file, 10)) - static_cast<std::int16_t>(le16(file, 6));
    const int height = static_cast<std::int16_t>(le16(file, 12)) - static_cast<std::int16_t>(le16(file, 8));
    const int units_per_inch = le16(file, 14);
    if (sum != le16(file, 20) || units_per_inch == 0 || width <= 0 || height <= 0) return {};
    // The extents are in hundredths of a millimetre; the records' own window is mapped onto them.
    const METAFILEPICT picture{MM_ANISOTROPIC, ::MulDiv(width, 2540, units_per_inch),
                               ::MulDiv(height, 2540, units_per_inch), nullptr};
    // 1440 units at 1440 per inch give MulDiv(1440, 2540, 1440) = 2540. The records after the
    // header are converted with no reference DC.
    return unique_henhmetafile(::SetWinMetaFileBits(static_cast<UINT>(file.size() - placeable_header_size),
                                                    file.data() + placeable_header_size, nullptr, &picture));
}

} // namespace

bool is_placeable_metafile(std::span<const std::uint8_t> data) {
    // Checks for the four fixed bytes that begin a placeable metafile; data shorter than four
    // bytes never matches.
    return data.size() >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A;
}

bool is_enhanced_metafile(std::span<const std::uint8_t> data) {
    // The header record comes first, its signature " EMF" at offset 40.
    return data.size() >= 44 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0 && data[40] == ' ' &&
           data[41] == 'E' && data[42] == 'M' && data[43] == 'F';
}

void TMetafile::LoadFromStream(TStream& stream) {
    const std::vector<uint8_t> file = read_to_end(stream);
    unique_henhmetafile metafile;
    // A placeable file is recognised by its leading bytes and converted. Any other data reaches
    // SetEnhMetaFileBits only if it is at least as long as an ENHMETAHEADER. Any failure throws
    // before SetHandle, so the current metafile stays as it was.
    if (is_placeable_metafile(file))
        metafile = enhanced_from_placeable(file);
    else if (file.size() >= sizeof(ENHMETAHEADER))
        metafile.reset(::SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()));
    if (!metafile) throw EInvalidGraphic(u"Invalid metafile image");
    SetHandle(metafile.release());
}

void TMetafile::SaveToStream(TStream& stream) {
    if (!FMetafile) throw EInvalidGraphic(u"Cannot save an empty metafile");
    // The first call, with no buffer, returns the size needed; the second call fills the buffer.
    std::vector<uint8_t> bytes(::GetEnhMetaFileBits(FMetafile.get(), 0, nullptr));
    ::GetEnhMetaFileBits(FMetafile.get(), static_cast<UINT>(bytes.size()), bytes.data());
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

} // namespace kq
