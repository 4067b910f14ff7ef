/*
 * A single-line text field drawn onto a bitmap from skin images, which keeps its own UTF-16 text,
 * cursor and selection instead of using a native edit control. Cursor and selection points are
 * 0-based unit offsets that are kept off the middle of surrogate pairs. FFirstDisplayChar is a
 * 1-based index of the first shown character, and it drives measuring, hit-testing and painting.
 * Key, mouse, input-method and window-text messages all change the text through SetSelText,
 * delete_range or SetText, and these end in Change. Optional items (images, texts and buttons such
 * as the check box) take room at either edge, and update_item_room turns that room into the text's
 * offsets.
 */
#include "installer/controls/uSkinEdit.h"

#include "framework/Clipboard.h"
#include "framework/Exceptions.h"
#include "framework/Forms.h"
#include "framework/Ime.h"
#include "framework/Properties.h"
#include "graphics/Raster.h"

#include <windowsx.h>
#include "skin/uSkRasterLib.h"
#include "skin/uSkinResManager.h"

#include <algorithm>
#include <cstring>

namespace kq {

namespace {

// The UTF-16 surrogate ranges: a lead unit is 0xD800–0xDBFF and a trail unit is 0xDC00–0xDFFF.
bool is_lead(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool is_trail(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// Units of the character that starts at offset i (2 for a whole surrogate pair).
int units_at(const String& text, int i) {
    // Only a lead followed by a trail counts as a pair, so a lone lead or trail is one character.
    // For example, with text "a" plus a pair, units_at(text, 1) is 2 and units_at(text, 0) is 1.
    const auto n = static_cast<int>(text.size());
    return i + 1 < n && is_lead(text[static_cast<size_t>(i)]) && is_trail(text[static_cast<size_t>(i) + 1]) ? 2 : 1;
}

// Units of the character that ends at position p.
int units_before(const String& text, int p) {
    // Looks back from p, so it reads text[p-1] and text[p-2]; with p below 2 it is always 1.
    return p >= 2 && is_trail(text[static_cast<size_t>(p) - 1]) && is_lead(text[static_cast<size_t>(p) - 2]) ? 2 : 1;
}

// True when p lies between the two units of a pair.
bool inside_pair(const String& text, int p) {
    // Offsets 0 and size() are never inside a pair; the bounds checks keep both reads within the
    // text.
    return p > 0 && p < static_cast<int>(text.size()) && is_lead(text[static_cast<size_t>(p) - 1]) &&
           is_trail(text[static_cast<size_t>(p)]);
}

// The first count units of text, one fewer when the cut would split a pair.
String first_units(const String& text, int count) {
    if (count >= static_cast<int>(text.size())) return text;
    // For example, with text "x" plus a pair (3 units) and count 2, text[1] is a lead, so count
    // drops to 1 and the result is "x".
    if (count > 0 && is_lead(text[static_cast<size_t>(count) - 1])) --count;
    return text.substr(0, static_cast<size_t>(std::max(count, 0)));
}

// The system default locale whose context menu is in Chinese: Chinese (simplified).
constexpr LCID chinese_menu_locale = 2052;

// What the context menu's entries look at to be enabled.
struct edit_menu_state {
    // Filled by BuildPopupMenu: writable is !FReadOnly, selection means SelLength() > 0,
    // clipboard_text means the clipboard holds non-empty text, and text means the field is not
    // empty.
    bool writable, selection, clipboard_text, text;
};

// One entry of the field's context menu, in menu order: its captions, its Tag, when it is enabled and
// what a click on it does (the separator does nothing).
struct edit_menu_row {
    StringView chinese;
    StringView english;
    std::int32_t tag;
    bool (*enabled)(const edit_menu_state&);
    void (TSkinPngEdit::*action)();
};

// menu_click finds a row's action by its tag, so the tags of rows that have an action must differ;
// the separator's tag 0 has no action.
constexpr edit_menu_row edit_menu_rows[] = {
    {u"剪切", u"Cut", 2, [](const edit_menu_state& s) { return s.writable; }, &TSkinPngEdit::CutToClipboard},
    {u"复制", u"Copy", 3, [](const edit_menu_state& s) { return s.selection; }, &TSkinPngEdit::CopyToClipboard},
    {u"粘贴", u"Paste", 4, [](const edit_menu_state& s) { return s.writable && s.clipboard_text; },
     &TSkinPngEdit::PasteFromClipboard},
    {u"删除", u"Delete", 5, [](const edit_menu_state& s) { return s.writable && s.selection; },
     &TSkinPngEdit::ClearSelection},
    {u"-", u"-", 0, [](const edit_menu_state&) { return false; }, nullptr},
    {u"全选", u"Select All", 6, [](const edit_menu_state& s) { return s.text; }, &TSkinPngEdit::SelectAll},
};

// Builds one caption list, in table order, from the given member (chinese or english) of every
// row.
std::vector<String> edit_menu_column(StringView edit_menu_row::*caption) {
    std::vector<String> captions;
    for (const edit_menu_row& row : edit_menu_rows) captions.emplace_back(row.*caption);
    return captions;
}

} // namespace

// Each list is built once, on first use, and shared afterwards; any locale other than the Chinese
// one gets the English captions.
const std::vector<String>& edit_menu_captions(LCID Locale) {
    static const std::vector<String> chinese = edit_menu_column(&edit_menu_row::chinese);
    static const std::vector<String> english = edit_menu_column(&edit_menu_row::english);
    return Locale == chinese_menu_locale ? chinese : english;
}

// --- Life

TSkinPngEdit::TSkinPngEdit(TComponent* AOwner) : TSkinCustomControl(AOwner) {
    // The default inner spacing is 4 at the left and right and 6 at the top and bottom; any change
    // to it repaints the field.
    FSpace = std::make_unique<TSkSpaceSize>();
    FSpace->SetLeft(4);
    FSpace->SetTop(6);
    FSpace->SetRight(4);
    FSpace->SetBottom(6);
    FSpace->OnChange = [this](TObject*) { Invalidate(); };
    FFontHint = std::make_unique<TFont>();
    FFontHint->SetColor(11711154);
    // The caret blinks every 500 ms; each tick toggles FCursorShowing through cursor_tick.
    FCursorTimer = std::make_unique<TSimpleTimer>(500, [this](TObject*) { cursor_tick(); });
    FTips = std::make_unique<TSkinEditTips>(this);
    FDefaultPopupMenu = std::make_unique<TPopupMenu>(nullptr);
    // The default menu's entries are rebuilt on every popup, so their enabled states match the
    // field at that moment.
    FDefaultPopupMenu->OnPopup = [this](TObject* Sender) { PopupMenuPopup(Sender); };
    TSkinCustomControl::SetColor(0xFFFFFF);
    SetBounds(Left(), Top(), 120, 26);
    SetCursor(crIBeam);
    SetTabStop(true);
    TControlStyle style = ControlStyle();
    // Capturing the mouse keeps MouseMove and MouseUp arriving while a selection is dragged
    // outside the field.
    style.include(TControlStyleFlag::csCaptureMouse);
    style.include(TControlStyleFlag::csClickEvents);
    style.include(TControlStyleFlag::csDoubleClicks);
    SetControlStyle(style);
}

TSkinPngEdit::~TSkinPngEdit() {
    if (FItems) FItems->FEdit = nullptr; // the items no longer repaint a field that is going away
    FDefaultPopupMenu.reset();
    FTips.reset();
    FFontHint.reset();
    FSpace.reset();
    FCursorTimer.reset();
    // FCheckItem points at an item of the FItems collection (item_deleting compares it with the
    // collection's items), so it is cleared before the collection is released.
    FCheckItem = nullptr;
    FItems.reset();
}

void TSkinPngEdit::CreateWnd() {
    TSkinCustomControl::CreateWnd();
    // SetDisableIME returns early when the value does not change, so the flag is cleared first;
    // this lets the setter detach the context now that a handle exists.
    if (FDisableIME) {
        FDisableIME = false;
        SetDisableIME(true);
    }
}

// --- Text, selection, cursor

void TSkinPngEdit::clamp_positions() {
    // Pulls every position back into [0, size]. A cursor or selection point that falls between a
    // lead and a trail moves forward past the trail.
    const auto len = static_cast<int>(FText.size());
    FCursorPos = std::clamp(FCursorPos, 0, len);
    if (inside_pair(FText, FCursorPos)) ++FCursorPos;
    FSelPoint1 = std::clamp(FSelPoint1, 0, len);
    FSelPoint2 = std::clamp(FSelPoint2, 0, len);
    if (inside_pair(FText, FSelPoint1)) ++FSelPoint1;
    if (inside_pair(FText, FSelPoint2)) ++FSelPoint2;
    // FFirstDisplayChar is 1-based, so it stays at least 1 even for empty text.
    FFirstDisplayChar = std::clamp(FFirstDisplayChar, 1, std::max(len, 1));
}

void TSkinPngEdit::SetText(const String& Value) {
    // Setting the same text again has no effect: the cursor is not reset and OnChange does not
    // fire.
    if (Value == FText) return;
    // A positive FMaxLength cuts the new text without splitting a pair. The cursor and selection
    // then go to the start, and the view scrolls back to the first character.
    FText = FMaxLength >= 1 ? first_units(Value, FMaxLength) : Value;
    FCursorPos = FSelPoint1 = FSelPoint2 = 0;
    FFirstDisplayChar = 1;
    restart_caret();
    ScrollToCursor();
    Change();
}

void TSkinPngEdit::Clear() { SetText(u""); }

void TSkinPngEdit::SetMaxLength(std::int32_t Value) {
    // Negative values count as 0, which means no limit. Shortening goes through SetText, so
    // OnChange fires when existing text is cut.
    FMaxLength = std::max(Value, 0);
    if (FMaxLength > 0 && static_cast<int>(FText.size()) > FMaxLength) SetText(first_units(FText, FMaxLength));
}

void TSkinPngEdit::SetSelStart(int Value) {
    // Unlike clamp_positions, an offset inside a pair moves back before the lead here, and the
    // selection collapses there.
    Value = std::clamp(Value, 0, static_cast<int>(FText.size()));
    if (inside_pair(FText, Value)) --Value;
    FSelPoint1 = FSelPoint2 = Value;
    Invalidate();
}

void TSkinPngEdit::SetSelLength(int Value) {
    // A read-only field keeps whatever selection it has, so SelectAll and the focus handlers
    // cannot change the selection length there.
    if (FReadOnly) return;
    // The length counts from the lower of the two points; a negative Value puts the other point
    // before it, and the result is clamped to the text.
    if (FSelPoint1 >= FSelPoint2)
        FSelPoint1 = FSelPoint2 + Value;
    else
        FSelPoint2 = FSelPoint1 + Value;
    const auto len = static_cast<int>(FText.size());
    FSelPoint1 = std::clamp(FSelPoint1, 0, len);
    FSelPoint2 = std::clamp(FSelPoint2, 0, len);
    // A pair is selected whole or not at all.
    int& low = FSelPoint1 <= FSelPoint2 ? FSelPoint1 : FSelPoint2;
    int& high = FSelPoint1 <= FSelPoint2 ? FSelPoint2 : FSelPoint1;
    if (inside_pair(FText, low)) --low;
    if (inside_pair(FText, high)) ++high;
    Invalidate();
}

String TSkinPngEdit::SelText() const {
    // SelStart and SelLength are unit offsets, so the substring takes pairs whole as long as the
    // points stay off pair middles.
    return FText.substr(static_cast<size_t>(SelStart()), static_cast<size_t>(SelLength()));
}

void TSkinPngEdit::SetSelText(const String& Value) {
    if (FReadOnly) return;
    // With a selection, it is replaced; without one, Value goes in at the cursor.
    clamp_positions();
    const int length = SelLength();
    const int at = length > 0 ? SelStart() : FCursorPos;
    if (length > 0) FText.erase(static_cast<size_t>(at), static_cast<size_t>(length));
    FText.insert(static_cast<size_t>(at), Value);
    FCursorPos = FSelPoint1 = FSelPoint2 = at;
    SetCursorPos(at + static_cast<int>(Value.size()));
    FSelPoint1 = FSelPoint2 = FCursorPos;
    // Truncation comes after the insertion. For example, with FMaxLength 5, text "abcd", cursor 4
    // and inserted text "xyz", the text becomes "abcdx" and the cursor is clamped from 7 to 5.
    if (FMaxLength > 0) FText = first_units(FText, FMaxLength);
    clamp_positions();
    FSelPoint1 = FSelPoint2 = FCursorPos;
    ScrollToCursor();
    Change();
}

void TSkinPngEdit::SetCursorPos(int Value) {
    // Out-of-range values such as CharIndexAt's -1 for empty text end up at 0 or at the end.
    Value = std::clamp(Value, 0, static_cast<int>(FText.size()));
    restart_caret();
    const int old = FCursorPos;
    FCursorPos = Value;
    // A landing point inside a pair is pushed away in the direction of travel: moving left stops
    // before the lead, and moving right stops after the trail.
    if (inside_pair(FText, Value)) FCursorPos = Value < old ? Value - 1 : Value + 1;
    // While Shift is held or the left button is down, only the selection point that sat at the old
    // cursor follows the cursor, so the other point stays as the anchor.
    if (FShiftState.contains(TShiftStateFlag::ssShift) || FMouseButtons.contains(TMouseButton::mbLeft)) {
        if (FSelPoint2 == old)
            FSelPoint2 = FCursorPos;
        else if (FSelPoint1 == old)
            FSelPoint1 = FCursorPos;
        else {
            // The selection lay elsewhere: it now runs from where the cursor was.
            FSelPoint1 = old;
            FSelPoint2 = FCursorPos;
        }
    } else {
        FSelPoint1 = FSelPoint2 = FCursorPos;
    }
    ScrollToCursor();
    Invalidate();
}

void TSkinPngEdit::SelectAll() {
    // This goes through SetSelLength, so on a read-only field it only collapses the selection at
    // 0.
    SetSelStart(0);
    SetSelLength(static_cast<int>(FText.size()));
}

void TSkinPngEdit::CopyToClipboard() {
    if (SelLength() > 0) Clipboard().SetAsText(SelText());
}

void TSkinPngEdit::CutToClipboard() {
    if (FReadOnly) return;
    CopyToClipboard();
    SetSelText(u"");
}

void TSkinPngEdit::PasteFromClipboard() {
    String text = Clipboard().AsText();
    // Line breaks are stripped because the field holds a single line; SetSelText then applies
    // ReadOnly and MaxLength.
    std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    SetSelText(text);
}

int TSkinPngEdit::GetSelTextBuf(char16_t* Buffer, int BufSize) {
    if (!Buffer || BufSize <= 0) return 0;
    // Copies at most BufSize units of the selection, with no terminator, and returns the number of
    // units copied; 0 when there is no selection.
    const int count = std::min(BufSize, SelLength());
    if (count > 0) std::memcpy(Buffer, FText.data() + SelStart(), static_cast<size_t>(count) * sizeof(char16_t));
    return count;
}

// Callers pass a range within the text that covers whole pairs (see units_before and units_at in
// KeyDown). Afterwards the cursor and selection collapse at Start.
void TSkinPngEdit::delete_range(int Start, int Count) {
    FText.erase(static_cast<size_t>(Start), static_cast<size_t>(Count));
    FCursorPos = FSelPoint1 = FSelPoint2 = Start;
    clamp_positions();
    ScrollToCursor();
    Change();
}

// Every text edit ends here, so the caret is shown again right after typing before OnChange fires.
void TSkinPngEdit::Change() {
    restart_caret();
    Invalidate();
    if (OnChange) OnChange(this);
}

// --- Caret

void TSkinPngEdit::restart_caret() {
    // Disabling and then re-enabling restarts the 500 ms interval, so the caret stays visible for
    // a full period after each action.
    FCursorTimer->SetEnabled(false);
    FCursorShowing = true;
    if (Focused()) FCursorTimer->SetEnabled(true);
}

void TSkinPngEdit::stop_caret() {
    FCursorTimer->SetEnabled(false);
    FCursorShowing = false;
}

// When focus is lost the blinking stops with the caret hidden, instead of toggling on.
void TSkinPngEdit::cursor_tick() {
    if (Focused()) {
        FCursorShowing = !FCursorShowing;
    } else {
        stop_caret();
    }
    Invalidate();
}

// --- Measuring

TBitmap32* TSkinPngEdit::measure(const TFont& Font) {
    // A 1×1 bitmap is created once and reused only for measuring; each call assigns the requested
    // font to it again.
    if (!FMeasure) {
        FMeasure = std::make_unique<TBitmap32>();
        FMeasure->SetSize(1, 1);
    }
    FMeasure->Font()->Assign(&Font);
    return FMeasure.get();
}

// "Wg" covers both the ascent and the descent. Without a parent there is nothing to measure with,
// so a fixed 12 is returned.
int TSkinPngEdit::TextHeight() { return Parent() ? measure(Font())->TextHeight(u"Wg") : 12; }

int TSkinPngEdit::HintTextHeight() { return Parent() ? measure(*FFontHint)->TextHeight(u"Wg") : 12; }

int TSkinPngEdit::TextRangeWidth(int From, int Count, const String& Text) {
    // An empty Text argument means FText, so an empty string itself cannot be measured here.
    const String& text = Text.empty() ? FText : Text;
    if (!Parent()) return 0;
    // From is 1-based and Count is cut to what remains. For example, with "hello", From 4 and
    // Count 10, Count becomes 5 - 4 + 1 = 2 and "lo" is measured.
    From = std::max(From, 1);
    const auto size = static_cast<int>(text.size());
    if (From > size) return 0;
    Count = std::min(Count, size - From + 1);
    if (Count <= 0) return 0;
    return measure(Font())->TextWidth(text.substr(static_cast<size_t>(From) - 1, static_cast<size_t>(Count)));
}

int TSkinPngEdit::CharWidth(int Index, const String& Text) {
    const String& text = Text.empty() ? FText : Text;
    if (text.empty() || !Parent()) return 0;
    // Index is 1-based, and the width covers the whole pair when the unit at Index is a lead.
    const int at = std::max(Index, 1) - 1;
    if (at >= static_cast<int>(text.size())) return 0;
    return measure(Font())->TextWidth(text.substr(static_cast<size_t>(at), static_cast<size_t>(units_at(text, at))));
}

TSkinPngEdit::margins TSkinPngEdit::text_margins() const {
    // When Space is not active, the text keeps fixed 8-pixel margins on each side.
    return FSpace->Active() ? margins{FSpace->Left(), FSpace->Right()} : margins{8, 8};
}

int TSkinPngEdit::text_top(int height, int text_height) const {
    // When Space is not active, the text is centred vertically; for example, a height of 26 and a
    // text height of 14 give a top of 6.
    return FSpace->Active() ? FSpace->Top() : (height - text_height) / 2;
}

int TSkinPngEdit::CharIndexAt(int X, int) {
    // Returns a 0-based cursor offset for the pointer's X; Y is not used. For example, with left
    // edge 8 and 7-pixel characters, X = 10 meets the first right edge at 15 ≥ 14 and gives 0,
    // while X = 12 passes it and gives 1.
    if (FText.empty()) return -1;
    update_item_room();
    const margins m = text_margins();
    const auto len = static_cast<int>(FText.size());
    const int limit = Width() - FRightOffset - m.right;
    int x = m.left + FLeftOffset;
    // Each character's right edge decides: a pointer more than 3 pixels left of it stays before it.
    for (int i = FFirstDisplayChar - 1; i < len;) {
        x += CharWidth(i + 1);
        if (x >= X + 4) return i;
        i += units_at(FText, i);
        // Characters past the right limit are never considered, so a pointer beyond them maps to
        // the end of the text.
        if (x >= limit) break;
    }
    return len;
}

void TSkinPngEdit::ScrollToCursor() {
    if (FText.empty()) {
        FFirstDisplayChar = 1;
        return;
    }
    update_item_room();
    // FCursorPos as a 1-based index names the character just before the cursor, so scrolling back
    // to it keeps that character in view.
    if (FCursorPos < FFirstDisplayChar) FFirstDisplayChar = std::max(FCursorPos, 1);
    // The margin allowance for a field without active Space is a fixed 12 pixels plus the items'
    // room.
    const int reserve = FSpace->Active() ? FSpace->Left() + FSpace->Right() + FLeftOffset + FRightOffset
                                         : FLeftOffset + FRightOffset + 12;
    const int room = Width() - reserve;
    const auto len = static_cast<int>(FText.size());
    // Also stops once the first shown character passes the cursor: a field narrower than its reserve
    // has no room at all and would otherwise never leave this loop.
    while (FFirstDisplayChar <= FCursorPos && FFirstDisplayChar <= len &&
           TextRangeWidth(FFirstDisplayChar, FCursorPos - FFirstDisplayChar + 1) >= room)
        FFirstDisplayChar += units_at(FText, FFirstDisplayChar - 1);
    // For example, with room 100, 10-pixel characters and the cursor at 15, the loop stops at 7,
    // because characters 7 to 15 take 90 pixels.
    FFirstDisplayChar = std::clamp(FFirstDisplayChar, 1, len);
}

// --- Items

// Not made in the constructor: there a subclass's GetItemsClass and GetItemClass are not reached yet.
TSkEditItems& TSkinPngEdit::EdItems() {
    // The collection is created through the overridable class getters, once, on first access.
    if (!FItems) FItems = GetItemsClass()(this);
    return *FItems;
}

void TSkinPngEdit::update_item_room() {
    // Only visible items that make space count. On the left, the room is the largest right edge;
    // on the right, it is the largest distance from an item's left edge to the field's right edge.
    int left = 0, right = 0;
    for (int i = 0; i < item_count(); ++i) {
        TSkEditItem* item = FItems->Items(i);
        if (!item->Visible() || !item->MakeSpace()) continue;
        const TRect r = item->Rect();
        if (item->Pos().Align() == agLeft)
            left = std::max(left, r.Right);
        else
            right = std::max(right, Width() - r.Left);
    }
    FLeftOffset = std::max(left, 0);
    FRightOffset = std::max(right, 0);
}

void TSkinPngEdit::SetShowCheckBox(bool Value) {
    if (FShowCheckBox == Value) return;
    FShowCheckBox = Value;
    // The check item is created once and is only hidden later, so its settings survive turning the
    // box off and on.
    if (Value && !FCheckItem) {
        FCheckItem = CreateNewItem();
        FCheckItem->SetKind(ikButton);
        FCheckItem->SetMakeSpace(true);
        FCheckItem->Pos().SetAlign(agLeft);
        FCheckItem->Pos().SetX(5);
        FCheckItem->Pos().SetY(6);
    }
    if (FCheckItem) FCheckItem->SetVisible(Value);
    update_check_item();
    Invalidate();
}

void TSkinPngEdit::SetChecked(bool Value) {
    if (FChecked == Value) return;
    FChecked = Value;
    update_check_item();
}

void TSkinPngEdit::update_check_item() {
    if (!FCheckItem) return;
    // The image names follow FChecked, which SetChecked and a click on the item both change.
    FCheckItem->SetImage(FChecked ? u"SkinCheckedCheckbox_18" : u"SkinUncheckedCheckbox_18");
    FCheckItem->SetImageHot(FChecked ? u"SkinCheckedCheckbox_18_h" : u"SkinUncheckedCheckbox_18_h");
}

void TSkinPngEdit::item_deleting(const TCollectionItem* Item) {
    // Called while an item is being deleted, so a deleted check item is not used afterwards.
    if (FCheckItem == Item) FCheckItem = nullptr;
    Invalidate();
}

// --- Look

void TSkinPngEdit::SetBorderNormal(const TSkResID& Value) {
    if (FBorderNormal == Value) return;
    FBorderNormal = Value;
    Invalidate();
}

void TSkinPngEdit::SetBorderHot(const TSkResID& Value) {
    if (FBorderHot == Value) return;
    FBorderHot = Value;
    Invalidate();
}

void TSkinPngEdit::SetTextHint(const String& Value) {
    if (FTextHint == Value) return;
    FTextHint = Value;
    Invalidate();
}

// --- Painting

void TSkinPngEdit::DrawBody(TBitmap32* Canvas) {
    // The hot border is used while the field is focused or hovered; when that image is missing,
    // the normal border is used instead.
    if (FBorderVisible) {
        TSkinImage* border = nullptr;
        if (Focused() || FHot) border = SkinResManager()->GetImageByName(FBorderHot);
        if (!border) border = SkinResManager()->GetImageByName(FBorderNormal);
        if (border) DrawNineSliceThirds(border, Canvas, false);
    }
    // Painting order matters: items, then the hint, then the text, each drawn over the border.
    DrawItems(Canvas);
    DrawTextHint(Canvas);
    DrawText(Canvas);
}

void TSkinPngEdit::DrawItems(TBitmap32* Bitmap) {
    update_item_room();
    TSkinResManager* store = SkinResManager();
    for (int i = 0; i < item_count(); ++i) {
        TSkEditItem* item = FItems->Items(i);
        if (!item->Visible()) continue;
        // A right-aligned item's X counts back from the field's right edge.
        const int x = item->Pos().Align() == agLeft ? item->Pos().X() : Width() - item->Pos().X();
        const int y = item->Pos().Y();
        TSkinImage* image = nullptr;
        switch (item->Kind()) {
        case ikButton:
            // Only the hot button can show its pressed or hot image, and each missing image falls
            // back to the next one, down to the normal image.
            if (i == FItems->HotIndex()) {
                if (FMouseButtons.contains(TMouseButton::mbLeft)) image = store->GetImageByName(item->ImagePress());
                if (!image) image = store->GetImageByName(item->ImageHot());
            }
            if (!image) image = store->GetImageByName(item->Image());
            break;
        case ikImage: image = store->GetImageByName(item->Image()); break;
        case ikText:
            Bitmap->Font()->Assign(&item->Font());
            Bitmap->Textout(x, y, item->Text());
            break;
        }
        if (image) image->DrawTo(Bitmap, x, y);
    }
}

void TSkinPngEdit::DrawTextHint(TBitmap32* Bitmap) {
    // The hint shows only for empty text. While the field is focused, it shows only when
    // TextHintHideInKey is true.
    if (!FText.empty() || FTextHint.empty() || (Focused() && !FTextHintHideInKey)) return;
    Bitmap->Font()->Assign(FFontHint.get());
    const int x = FLeftOffset + text_margins().left;
    Bitmap->Textout(x, text_top(Height(), HintTextHeight()), FTextHint);
}

void TSkinPngEdit::DrawText(TBitmap32* Bitmap) {
    const int text_height = TextHeight();
    // The text's top uses the canvas height, while the hint uses the control's Height().
    const int top = text_top(Bitmap->Height(), text_height);
    const margins m = text_margins();
    const int left = m.left + FLeftOffset;
    const int limit = Width() - (m.right + FRightOffset);
    const auto len = static_cast<int>(FText.size());
    const int sel_start = SelStart(), sel_length = SelLength();
    Bitmap->Font()->Assign(&Font());
    int x = left;
    int caret_x = -1; // the boundary at SelStart, when the character before it is on view
    // k is 1-based and steps a whole pair at a time, so each pair is drawn as one string.
    for (int k = FFirstDisplayChar; k <= len;) {
        const int n = units_at(FText, k - 1);
        const String ch = FText.substr(static_cast<size_t>(k) - 1, static_cast<size_t>(n));
        // A character at 0-based index k-1 is selected when it lies in [sel_start, sel_start +
        // sel_length).
        const bool selected = sel_length >= 1 && sel_start < k && k <= sel_start + sel_length;
        DrawChar(Bitmap, x, selected, ch, top);
        x += Bitmap->TextWidth(ch);
        // A pair is one character: its boundary follows the trail.
        if (k + n - 1 == sel_start) caret_x = x;
        // The character that crosses the limit is still drawn, and drawing stops after it.
        if (x >= limit) break;
        k += n;
    }
    // The caret stands at SelStart, whichever end of a selection the cursor is at; with that boundary
    // off view, one pixel left of the boundary after the character before the cursor.
    if (FCursorPos <= 0)
        FCursorXPos = left;
    else if (caret_x >= 0)
        FCursorXPos = caret_x;
    else
        FCursorXPos = left + TextRangeWidth(FFirstDisplayChar, FCursorPos - FFirstDisplayChar + 1) - 1;
    // The index passed is -1 or 0, so DrawCaret draws at FCursorXPos as given.
    if (Focused() && FCursorShowing) DrawCaret(Bitmap, FCursorXPos, !FText.empty() && FCursorPos > 0 ? -1 : 0);
}

void TSkinPngEdit::DrawChar(TBitmap32* Bitmap, int X, bool Selected, const String& Text, int Y) {
    TFont* font = Bitmap->Font();
    Bitmap->Textout(X, Y, Text);
    // A selected character is drawn again over a highlight rectangle one pixel taller above and
    // below. The font colour is restored afterwards, so the next characters keep the field's
    // colour.
    if (!Selected || !Enabled()) return;
    const TColor colour = font->Color();
    const SIZE extent = Bitmap->TextExtent(Text);
    Bitmap->FillRectS(X, Y - 1, X + extent.cx, Y + extent.cy + 1, WinColorToColor32(clHighlight));
    font->SetColor(clHighlightText);
    Bitmap->Textout(X, Y, Text);
    font->SetColor(colour);
}

void TSkinPngEdit::DrawCaret(TBitmap32* Bitmap, int X, int Index) {
    // Only an index of 1 or more shifts X to the right edge of that character.
    if (Index >= 1) X += CharWidth(Index) - 1;
    const int height = TextHeight();
    const int top = text_top(Bitmap->Height(), height);
    Bitmap->VertLineS(X, top, top + height - 1, WinColorToColor32(FCursorColor));
}

// --- Context menu

void TSkinPngEdit::PopupMenuPopup(TObject* Sender) {
    auto* menu = dynamic_cast<TPopupMenu*>(Sender);
    if (!menu) return;
    // Entries added on earlier popups are removed first, so each popup shows one set of entries.
    menu->Items().Clear();
    BuildPopupMenu(menu);
}

void TSkinPngEdit::BuildPopupMenu(TPopupMenu* Menu) {
    bool clipboard_text = false;
    try {
        // Only the presence of text matters here; the text itself is read again on Paste.
        clipboard_text = !Clipboard().AsText().empty();
    } catch (const EClipboardException&) {
        // Held by another program: nothing to paste now.
    }
    const edit_menu_state state{!FReadOnly, SelLength() > 0, clipboard_text, !FText.empty()};
    // The language follows the system default locale, not the user's locale.
    const bool chinese = ::GetSystemDefaultLCID() == chinese_menu_locale;
    for (const edit_menu_row& row : edit_menu_rows) {
        auto* item = new TMenuItem(Menu);
        item->SetCaption(String(chinese ? row.chinese : row.english));
        item->SetTag(row.tag);
        item->SetEnabled(row.enabled(state));
        item->OnClick = [this](TObject* Sender) { menu_click(Sender); };
        Menu->Items().Add(item);
    }
}

void TSkinPngEdit::menu_click(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    for (const edit_menu_row& row : edit_menu_rows)
        if (row.action && row.tag == item->Tag()) (this->*row.action)();
}

void TSkinPngEdit::popup_default_menu(TPoint Screen) {
    // The menu takes the foreground for its own window; the field keeps its selection meanwhile, so that
    // the chosen entry acts on what was selected, and takes the focus back afterwards.
    FMenuShowing = true;
    auto done = scope_exit([this] {
        if (HandleAllocated() && ::GetFocus() != Handle()) {
            if (TCustomForm* form = GetParentForm(this); form && form->HandleAllocated())
                ::SetForegroundWindow(form->Handle());
            ::SetFocus(Handle());
        }
        FMenuShowing = false;
    });
    // The whole popup runs between the two assignments of FMenuShowing; while it is set, the focus
    // messages in WndProc leave the selection and hot state alone.
    FDefaultPopupMenu->SetPopupComponent(this);
    FDefaultPopupMenu->Popup(Screen.X, Screen.Y);
}

// --- Input method

void TSkinPngEdit::SetDisableIME(bool Value) {
    if (FDisableIME == Value) return;
    FDisableIME = Value;
    if (!HandleAllocated()) return; // applied when the window is made
    if (Value)
        FHImc = detached_ime_context(Handle());
    else
        FHImc.restore();
}

// Failures in the input-method handlers are swallowed: a composition must not end in an error box. The
// context is an owner, so it is released on the way out either way.
void TSkinPngEdit::handle_ime_start(TMessage& Message) {
    try {
        // The base handles the message first, and then the composition window is placed at the
        // caret's current x, over the whole field.
        TSkinCustomControl::WndProc(Message);
        const ime_context context(Handle());
        if (!context) return;
        context.SetCompositionFont(Font());
        context.SetCompositionWindow(RECT{0, 0, Width(), Height()}, POINT{FCursorXPos, 0});
    } catch (const Exception&) {
    }
}

void TSkinPngEdit::handle_ime_composition(TMessage& Message) {
    try {
        // Only a finished result string is taken here; intermediate composition states go to the
        // base handler.
        if (Message.LParam & GCS_RESULTSTR) {
            String result;
            bool has_context = false;
            {
                const ime_context context(Handle());
                has_context = static_cast<bool>(context);
                if (has_context) result = context.CompositionString(GCS_RESULTSTR);
            }
            if (has_context) {
                // The result goes into the text only through SetSelText, so ReadOnly and MaxLength
                // apply to it, and the base handler does not see this message.
                Message.Result = 0;
                SetSelText(result);
                return;
            }
        }
        TSkinCustomControl::WndProc(Message);
    } catch (const Exception&) {
    }
}

// --- Window text

bool TSkinPngEdit::handle_text_message(TMessage& Message) {
    switch (Message.Msg) {
    case WM_SETTEXT:
        // While FBlockWinMsg is set, setting the window text is refused with a result of 0, and
        // reads report no text.
        if (!FBlockWinMsg) {
            const auto* text = reinterpret_cast<const wchar_t*>(Message.LParam);
            SetText(text ? from_wide(text) : String());
        }
        Message.Result = FBlockWinMsg ? 0 : TRUE;
        return true;
    case WM_GETTEXT: {
        Message.Result = 0;
        auto* buffer = reinterpret_cast<wchar_t*>(Message.LParam);
        const WPARAM size = Message.WParam;
        if (FBlockWinMsg || !buffer || size == 0) return true;
        // One unit is kept for the terminator. For example, with a buffer size of 4 and text
        // "hello", "hel" is copied and 3 is returned.
        const size_t count = std::min<size_t>(FText.size(), size - 1);
        std::memcpy(buffer, FText.data(), count * sizeof(wchar_t));
        buffer[count] = L'\0';
        Message.Result = static_cast<LRESULT>(count);
        return true;
    }
    case WM_GETTEXTLENGTH:
        Message.Result = FBlockWinMsg ? 0 : static_cast<LRESULT>(FText.size());
        return true;
    default: return false;
    }
}

// --- Messages

void TSkinPngEdit::WndProc(TMessage& Message) {
    if (handle_text_message(Message)) return;
    switch (Message.Msg) {
    // This asks the dialog manager to deliver arrow keys and characters to the field instead of
    // using them for navigation.
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_LBUTTONDBLCLK:
        TSkinCustomControl::WndProc(Message);
        // A double click selects everything and hides the caret until the next caret restart.
        SelectAll();
        stop_caret();
        Invalidate();
        return;
    case WM_SETFOCUS:
        TSkinCustomControl::WndProc(Message);
        // Focus that comes back after the default menu keeps the selection the menu acted on.
        if (FMenuShowing) {
            restart_caret();
            return;
        }
        FCursorShowing = true;
        FCursorTimer->SetEnabled(Focused());
        // On focus, AutoSelect selects all the text; otherwise the selection collapses.
        if (FAutoSelect) {
            SetSelStart(0);
            SetSelLength(static_cast<int>(FText.size()));
        } else {
            SetSelLength(0);
        }
        FHot = true;
        BringToFront();
        Invalidate();
        return;
    case WM_KILLFOCUS:
        TSkinCustomControl::WndProc(Message);
        FCursorTimer->SetEnabled(false);
        // Losing focus to the default menu keeps the hot state and selection; in every other case
        // the selection collapses.
        if (FMenuShowing) return;
        FHot = false;
        if (FAutoSelect) SetSelStart(0);
        SetSelLength(0);
        Invalidate();
        return;
    case CM_MOUSEENTER:
        TSkinCustomControl::WndProc(Message);
        BringToFront();
        SetCursor(crIBeam);
        FHot = true;
        Invalidate();
        return;
    case CM_MOUSELEAVE:
        TSkinCustomControl::WndProc(Message);
        if (!Focused()) SendToBack();
        FHot = false;
        if (FItems && FItems->HotIndex() >= 0) FItems->SetHotIndex(-1);
        Invalidate();
        return;
    case CM_ENABLEDCHANGED:
        TSkinCustomControl::WndProc(Message);
        if (!Enabled()) {
            // The enabled colour is saved when the field is disabled and restored when it is
            // enabled again.
            FOldFontColor = Font().Color();
            Font().SetColor(13421772);
        } else {
            Font().SetColor(FOldFontColor);
        }
        return;
    case CM_FONTCHANGED:
        TSkinCustomControl::WndProc(Message);
        Change();
        return;
    case CM_TEXTCHANGED:
        // The text set without a window (by the framework's own text setter).
        clamp_positions();
        // clamp_positions runs both before and after the cut, because the new text may be shorter
        // than the old positions and the cut may shorten it again.
        if (FMaxLength > 0) FText = first_units(FText, FMaxLength);
        clamp_positions();
        TSkinCustomControl::WndProc(Message);
        return;
    case WM_CONTEXTMENU: {
        if (PopupMenu()) break;
        TPoint p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
        // Coordinates of (-1, -1) mean the menu was asked for from the keyboard, so it opens at
        // the field's centre.
        if (p.X == -1 && p.Y == -1) p = to_TPoint(ClientToScreen({Width() / 2, Height() / 2}));
        popup_default_menu(p);
        Message.Result = 1;
        return;
    }
    case WM_IME_STARTCOMPOSITION:
        if (!FDisableIME) handle_ime_start(Message);
        return;
    case WM_IME_COMPOSITION:
        if (!FDisableIME) handle_ime_composition(Message);
        return;
    default: break;
    }
    TSkinCustomControl::WndProc(Message);
}

// --- Keyboard

void TSkinPngEdit::word_move(int Step) {
    // Without Ctrl, each step moves one unit, and SetCursorPos pushes past any pair it lands in.
    const auto move = [&] { SetCursorPos(FCursorPos + Step); };
    if (!FShiftState.contains(TShiftStateFlag::ssCtrl)) {
        move();
        return;
    }
    for (;;) {
        const int old = FCursorPos;
        move();
        // With Ctrl, the cursor keeps stepping until it stops moving or comes to rest just after a
        // space. For example, in "ab cd", Ctrl+Right from 0 stops at 3.
        if (FCursorPos == old || (FCursorPos > 0 && FText[static_cast<size_t>(FCursorPos) - 1] == u' ')) return;
    }
}

void TSkinPngEdit::KeyDown(std::uint16_t& Key, TShiftState Shift) {
    TSkinCustomControl::KeyDown(Key, Shift);
    // Recorded even for a key the handler cleared: a held Shift still extends later cursor moves.
    FShiftState = Shift;
    // A key the base handler cleared is ignored here.
    if (Key == 0) return;
    const bool ctrl = Shift.contains(TShiftStateFlag::ssCtrl);
    const auto len = static_cast<int>(FText.size());
    clamp_positions();
    switch (Key) {
    case VK_BACK:
        if (FReadOnly) break;
        if (SelLength() > 0)
            SetSelText(u"");
        else if (FCursorPos > 0) {
            // Backspace removes the whole pair before the cursor, or one unit otherwise.
            const int n = units_before(FText, FCursorPos);
            delete_range(FCursorPos - n, n);
        }
        break;
    case VK_END: SetCursorPos(len); break;
    case VK_HOME: SetCursorPos(0); break;
    case VK_LEFT:
        // Arrow keys move the cursor through SetCursorPos, so a held Shift extends the selection.
        if (FCursorPos > 0) word_move(-1);
        break;
    case VK_RIGHT:
        if (FCursorPos < len) word_move(1);
        break;
    case VK_DELETE:
        if (FReadOnly) break;
        if (SelLength() > 0)
            SetSelText(u"");
        else if (FCursorPos < len)
            delete_range(FCursorPos, units_at(FText, FCursorPos));
        break;
    case 'C':
        if (ctrl) CopyToClipboard();
        break;
    case 'V':
        if (ctrl) PasteFromClipboard();
        break;
    case 'X':
        if (ctrl) CutToClipboard();
        break;
    default: break;
    }
}

void TSkinPngEdit::KeyUp(std::uint16_t& Key, TShiftState Shift) {
    TSkinCustomControl::KeyUp(Key, Shift);
    FShiftState = Shift;
}

void TSkinPngEdit::KeyPress(char16_t& Key) {
    if (FReadOnly) return;
    // Control characters, such as Backspace, Enter and Ctrl combinations, are only passed on and
    // never inserted.
    if (Key < 32) {
        TSkinCustomControl::KeyPress(Key);
        return;
    }
    // A trail is inserted only when it follows a lead that was held back by an earlier KeyPress.
    const bool completes_pair = FPendingLead && is_trail(Key);
    if (is_trail(Key) && !completes_pair) return; // the rest of a refused pair
    const int room_needed = is_lead(Key) ? 2 : 1;
    // A lead needs room for two units; its trail was already counted with it, so that check is
    // skipped. With a selection, the check is left to SetSelText's truncation. For example, with
    // MaxLength 5 and 4 units of text, a lead is refused and its trail is then dropped.
    if (!completes_pair && FMaxLength > 0 && SelLength() == 0 &&
        static_cast<int>(FText.size()) + room_needed > FMaxLength) {
        FPendingLead = 0;
        return;
    }
    TSkinCustomControl::KeyPress(Key);
    // When the base handler clears the key, any pending lead is dropped as well.
    if (Key == 0) {
        FPendingLead = 0;
        return;
    }
    if (is_lead(Key)) {
        FPendingLead = Key;
        return;
    }
    // A pending lead followed by a character that is not a trail is discarded, and only that
    // character is inserted.
    const String typed = FPendingLead && is_trail(Key) ? String{FPendingLead, Key} : String(1, Key);
    FPendingLead = 0;
    SetSelText(typed);
}

// --- Mouse

void TSkinPngEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FShiftState = Shift;
    FMouseButtons.include(Button);
    // Clicking takes the keyboard focus, so the focus messages run before the cursor moves.
    if (HandleAllocated() && ::GetFocus() != Handle()) ::SetFocus(Handle());
    if (Button == TMouseButton::mbLeft) {
        // The left button is already recorded, so SetCursorPos extends the selection. SetSelStart
        // then collapses it at the click point, leaving the anchor for a drag.
        if (FAutoSelect && Shift.contains(TShiftStateFlag::ssDouble)) {
            SelectAll();
            SetCursorPos(static_cast<int>(FText.size()));
        } else {
            SetCursorPos(CharIndexAt(X, Y));
            SetSelStart(FCursorPos);
        }
        // The check box toggles FChecked directly, so OnChange does not fire.
        if (FShowCheckBox && FCheckItem && PointInRect(FCheckItem->Rect(), {X, Y})) {
            FChecked = !FChecked;
            update_check_item();
        }
        // Only the first visible button under the pointer is clicked.
        for (int i = 0; i < item_count(); ++i) {
            TSkEditItem* item = FItems->Items(i);
            if (item->Visible() && item->Kind() == ikButton && PointInRect(item->Rect(), {X, Y})) {
                item->Click();
                break;
            }
        }
    }
    TSkinCustomControl::MouseDown(Button, Shift, X, Y);
}

void TSkinPngEdit::MouseMove(TShiftState Shift, int X, int Y) {
    TSkinCustomControl::MouseMove(Shift, X, Y);
    if (FMouseButtons.contains(TMouseButton::mbLeft)) {
        int p = CharIndexAt(X, Y);
        // A hit on a trail unit moves past the pair, so a drag never ends inside a character.
        if (p >= 0 && p < static_cast<int>(FText.size()) && is_trail(FText[static_cast<size_t>(p)])) ++p;
        SetCursorPos(p);
    }
    int hot = -1;
    // The first visible button under the pointer becomes hot, and the pointer takes that button's
    // cursor.
    for (int i = 0; i < item_count() && hot < 0; ++i) {
        TSkEditItem* item = FItems->Items(i);
        if (item->Visible() && item->Kind() == ikButton && PointInRect(item->Rect(), {X, Y})) hot = i;
    }
    if (hot >= 0) {
        if (FItems->HotIndex() != hot) {
            FItems->SetHotIndex(hot);
            SetCursor(FItems->Items(hot)->Curosor());
            Invalidate();
        }
    } else if (FItems && FItems->HotIndex() >= 0) {
        SetCursor(crIBeam);
        FItems->SetHotIndex(-1);
        Invalidate();
    }
}

void TSkinPngEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FShiftState = Shift;
    // Only a left button that was recorded as down causes a repaint; that repaint draws the button
    // item's released image.
    const bool was_left = Button == TMouseButton::mbLeft && FMouseButtons.contains(Button);
    FMouseButtons.exclude(Button);
    if (was_left) Invalidate();
    TSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

// --- Published

const property_table& TSkinPngEdit::PublishedProperties() const {
    using C = TSkinPngEdit;
    // The table is built once and extends the base control's table; the last argument of each
    // entry is that property's default value.
    static const property_table table = property_table::of<C>(TSkinCustomControl::PublishedProperties())
        .string(u"TextHint", &C::TextHint, &C::SetTextHint, String())
        .boolean(u"TextHintHideInKey", &C::TextHintHideInKey, &C::SetTextHintHideInKey, false)
        .color(u"CursorColor", &C::CursorColor, &C::SetCursorColor, TColor{0})
        .boolean(u"DisableIME", &C::DisableIME, &C::SetDisableIME, false);
    return table;
}

// The framework's own members (layout, font, colours, hints, popup menu, tab order, visibility, reading
// order and the mouse, key and focus events) come with the framework's tables.
const property_table& TSkinEdit::PublishedProperties() const {
    using C = TSkinEdit;
    // This table adds the text-field properties on top of TSkinPngEdit's table; AutoSelect
    // defaults to true, and BorderNormal and BorderHot default to their skin image names.
    static const property_table table = property_table::of<C>(TSkinPngEdit::PublishedProperties())
        .boolean(u"AutoSelect", &C::AutoSelect, &C::SetAutoSelect, true)
        .boolean(u"ShowCheckBox", &C::ShowCheckBox, &C::SetShowCheckBox, false)
        .boolean(u"Checked", &C::Checked, &C::SetChecked, false)
        .persistent(u"FontHint", [](const C& c) { return &const_cast<C&>(c).FontHint(); })
        .string(u"BorderNormal", &C::BorderNormal, &C::SetBorderNormal, String(u"SkinBorderNormal"))
        .string(u"BorderHot", &C::BorderHot, &C::SetBorderHot, String(u"SkinBorderHot"))
        .boolean(u"BorderVisible", &C::BorderVisible, &C::SetBorderVisible, true)
        .boolean(u"ReadOnly", &C::ReadOnly, &C::SetReadOnly, false)
        .string(u"Text", &C::Text, [](C& c, const String& v) { c.SetText(v); }, String())
        .integer(u"MaxLength", [](const C& c) { return const_cast<C&>(c).MaxLength(); }, &C::SetMaxLength, 0)
        .persistent(u"EdItems", [](const C& c) { return &const_cast<C&>(c).EdItems(); })
        .persistent(u"Space", [](const C& c) { return &const_cast<C&>(c).Space(); })
        .event<void(TObject*)>(u"OnChange", &C::OnChange);
    return table;
}

} // namespace kq
