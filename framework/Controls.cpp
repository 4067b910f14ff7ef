/*
 * Builds the control layer over Win32 windows: TControl holds the bounds, visibility, colour,
 * font, text and mouse events that every control shares, TWinControl adds a real window, a child
 * list, alignment and message handling, and TGraphicControl draws inside its parent's window.
 * Every message for a control goes through Dispatch, which runs the control's hooks from newest to
 * oldest and then WindowProc, which starts out as the virtual WndProc. A windowed parent sends
 * mouse input to the graphic child under the cursor or holding the capture, paints those children
 * into its own DC, and realigns its children after any size change. The control under the mouse
 * and the capturing control are process-wide pointers, cleared when the control they name is
 * destroyed. Windows are made lazily by Handle(), and a parent's window is always made before its
 * children's.
 */
#include "framework/Controls.h"

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/Properties.h"
#include "framework/Threads.h"

#include <windowsx.h>

#include <algorithm>
#include <unordered_map>
#include <optional>
#include <set>

namespace kq {

// --- Window procedure hooks

namespace detail {
// The hooks of one control, each held by a shared pointer. Handles refer to the chain only weakly,
// and a running dispatch works on its own copy of the list, so both can outlive a removal.
struct window_hook_chain {
    // removed is set before the entry leaves the list, so a dispatch that copied the list earlier
    // still sees that the entry is gone.
    struct entry {
        std::uint64_t id;
        TWndHook hook;
        bool removed = false;
    };
    std::vector<std::shared_ptr<entry>> entries; // oldest first
    // Ids start at 1 so that 0 can mean "no hook" in an emptied or moved-from window_hook. Calling
    // remove with 0 finds no entry.
    std::uint64_t next_id = 1;

    // Removes at most one entry. An unknown id, including 0, does nothing.
    void remove(std::uint64_t id) noexcept {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if ((*it)->id == id) {
                // A dispatch running now may still hold the entry: mark it so that it is skipped.
                (*it)->removed = true;
                entries.erase(it);
                return;
            }
    }
};
} // namespace detail

window_hook::window_hook(std::weak_ptr<detail::window_hook_chain> chain, std::uint64_t id) noexcept
    : FChain(std::move(chain)), FId(id) {}
// The source is left with no chain and id 0, so its destructor unhooks nothing.
window_hook::window_hook(window_hook&& other) noexcept
    : FChain(std::move(other.FChain)), FId(std::exchange(other.FId, 0)) {}
// The hook held before is dropped first, then the other handle's hook is taken over.
// Self-assignment changes nothing.
window_hook& window_hook::operator=(window_hook&& other) noexcept {
    if (this != &other) {
        Unhook();
        FChain = std::move(other.FChain);
        FId = std::exchange(other.FId, 0);
    }
    return *this;
}
// A hook stays installed only while its handle is alive.
window_hook::~window_hook() { Unhook(); }

// When the control and its chain are already gone, the weak pointer fails to lock and nothing is
// touched. Either way the handle is empty afterwards, so calling Unhook twice is harmless.
void window_hook::Unhook() noexcept {
    if (auto chain = FChain.lock()) chain->remove(FId);
    FChain.reset();
    FId = 0;
}

// True only while the chain still exists and still lists this id. It is false after Unhook, after
// a move, and once the control has freed its chain.
bool window_hook::Hooked() const noexcept {
    auto chain = FChain.lock();
    return chain && std::any_of(chain->entries.begin(), chain->entries.end(),
                                [&](const auto& e) { return e->id == FId; });
}

// --- Shared state of the GUI thread

namespace {

// A single instance for the whole process, holding raw pointers. ~TControl clears both pointers
// for a dying control, and RemoveControl also drops the capture, so neither is left naming a freed
// control.
struct controls_state {
    TControl* mouse_control = nullptr;   // the control under the mouse (entered, not yet left)
    TControl* capture_control = nullptr; // a graphic control holding the mouse while a button is down
};

controls_state& state() {
    static controls_state s;
    return s;
}

HINSTANCE instance() noexcept { return ::GetModuleHandleW(nullptr); }

// Turns the MK_ flags carried by mouse messages into a TShiftState. The flags have no Alt bit, so
// Alt is read from the key state instead; a negative GetKeyState means the key is down.
TShiftState shift_from_keys(WPARAM keys) {
    TShiftState s;
    if (keys & MK_SHIFT) s.include(TShiftStateFlag::ssShift);
    if (keys & MK_CONTROL) s.include(TShiftStateFlag::ssCtrl);
    if (keys & MK_LBUTTON) s.include(TShiftStateFlag::ssLeft);
    if (keys & MK_RBUTTON) s.include(TShiftStateFlag::ssRight);
    if (keys & MK_MBUTTON) s.include(TShiftStateFlag::ssMiddle);
    if (::GetKeyState(VK_MENU) < 0) s.include(TShiftStateFlag::ssAlt);
    return s;
}

// Covers WM_MOUSEMOVE through WM_MBUTTONDBLCLK: the move message plus the down, up and
// double-click messages of the three buttons.
bool is_mouse_message(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MBUTTONDBLCLK && m != WM_MOUSEWHEEL; }

// Packs client coordinates back into an LPARAM. The cast to WORD keeps the low 16 bits, so -5
// becomes 0xFFFB and GET_X_LPARAM reads it back as -5. This matters when a parent forwards a point
// relative to a captured child, because that point can be negative.
LPARAM point_param(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

} // namespace

// Unlike shift_from_keys, this reads every key and button from GetKeyState. It serves keyboard
// messages, which carry no modifier flags.
TShiftState KeyboardState() {
    TShiftState s;
    if (::GetKeyState(VK_SHIFT) < 0) s.include(TShiftStateFlag::ssShift);
    if (::GetKeyState(VK_CONTROL) < 0) s.include(TShiftStateFlag::ssCtrl);
    if (::GetKeyState(VK_MENU) < 0) s.include(TShiftStateFlag::ssAlt);
    if (::GetKeyState(VK_LBUTTON) < 0) s.include(TShiftStateFlag::ssLeft);
    if (::GetKeyState(VK_RBUTTON) < 0) s.include(TShiftStateFlag::ssRight);
    if (::GetKeyState(VK_MBUTTON) < 0) s.include(TShiftStateFlag::ssMiddle);
    return s;
}

// Walks up to the topmost parent and returns it only when that control is a form. A form passed in
// returns itself; a chain that ends in anything other than a form yields nullptr.
TCustomForm* GetParentForm(const TControl* control) noexcept {
    const TControl* c = control;
    while (c && c->Parent()) c = c->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

// --- Window handles

void use_system_class(TCreateParams& params, const wchar_t* system_class, WNDPROC& system_proc) {
    // Looks up a system class (null instance) and returns its procedure through system_proc. Its
    // style, extra bytes, cursor and brush are copied into params, with CS_GLOBALCLASS dropped
    // from the style. A class that cannot be found raises the last OS error.
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    if (!::GetClassInfoExW(nullptr, system_class, &info)) RaiseLastOSError();
    system_proc = info.lpfnWndProc;
    params.WindowClass.style = info.style & ~static_cast<UINT>(CS_GLOBALCLASS);
    params.WindowClass.cbClsExtra = info.cbClsExtra;
    params.WindowClass.cbWndExtra = info.cbWndExtra;
    params.WindowClass.hCursor = info.hCursor;
    params.WindowClass.hbrBackground = info.hbrBackground;
}

// Gives nullptr for a window with no framework object bound to it, or whose object is not a
// windowed control.
TWinControl* FindControl(HWND handle) noexcept { return dynamic_cast<TWinControl*>(window_object(handle)); }

void controls_startup() {}

// Built once on the first call and shared afterwards. The BiDiMode entry of the property table
// below uses these as the stored names of its values.
const std::vector<String>& bidi_mode_names() {
    static const std::vector<String> names{u"bdLeftToRight", u"bdRightToLeft", u"bdRightToLeftNoAlign",
                                           u"bdRightToLeftReadingOnly"};
    return names;
}

const std::vector<String>& alignment_names() {
    static const std::vector<String> names{u"taLeftJustify", u"taRightJustify", u"taCenter"};
    return names;
}

const std::vector<String>& vertical_alignment_names() {
    static const std::vector<String> names{u"taAlignTop", u"taAlignBottom", u"taVerticalCenter"};
    return names;
}

// Unregisters the classes that CreateWnd registered through register_window_class.
void controls_shutdown() { unregister_window_classes(); }

// --- TControl

TControl::TControl(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>()) {
    // WindowProc starts as the virtual WndProc and can be replaced. Dispatch calls whatever it
    // holds once the hooks have run.
    WindowProc = [this](TMessage& m) { WndProc(m); };
    // Every font change, including one copied from the parent, goes through FontChanged.
    FFont->OnChange = [this](TObject*) { FontChanged(); };
    // New limits take effect at once, because SetBounds with the current bounds clamps them again.
    // For example, raising MinWidth to 120 on an 80-wide control widens it to 120.
    FConstraints.OnChange = [this](TObject*) { SetBounds(FLeft, FTop, FWidth, FHeight); };
}

// Clears every process-wide reference to the control before it leaves its parent, so no later
// message can reach a freed control through them.
TControl::~TControl() {
    if (Application) Application->forget_control(this);
    auto& s = state();
    if (s.mouse_control == this) s.mouse_control = nullptr;
    if (s.capture_control == this) s.capture_control = nullptr;
    if (FParent) FParent->RemoveControl(this);
    FParent = nullptr;
}

// InsertControl is what sets FParent; a null parent only detaches the control. Making a control
// its own parent throws.
void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    if (parent == this) throw EInvalidOperation(u"A control cannot have itself as its parent");
    if (FParent) FParent->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* value) {
    if (auto* p = dynamic_cast<TWinControl*>(value)) SetParent(p);
}

// Pairs with FreeNotification in SetPopupMenu: a menu that is being destroyed is forgotten here.
void TControl::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component == FPopupMenu) FPopupMenu = nullptr;
    TComponent::Notification(component, operation);
}

// Bounds are first clamped to the constraints, where 0 means no limit, and then to zero. With
// MinWidth 50 and MaxWidth 200, a width of 300 becomes 200 and 20 becomes 50; with no limits, -10
// becomes 0. Nothing happens when the result equals the current bounds.
void TControl::SetBounds(int left, int top, int width, int height) {
    assert_gui_thread();
    if (FConstraints.MinWidth() > 0) width = std::max(width, FConstraints.MinWidth());
    if (FConstraints.MaxWidth() > 0) width = std::min(width, FConstraints.MaxWidth());
    if (FConstraints.MinHeight() > 0) height = std::max(height, FConstraints.MinHeight());
    if (FConstraints.MaxHeight() > 0) height = std::min(height, FConstraints.MaxHeight());
    width = std::max(width, 0);
    height = std::max(height, 0);
    const bool resized = width != FWidth || height != FHeight;
    if (!resized && left == FLeft && top == FTop) return;
    // Both the old and the new area are invalidated, so a graphic control is erased where it was
    // and drawn where it now is.
    InvalidateParentRect();
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    InvalidateParentRect();
    // Virtual. TWinControl moves its window here and realigns its own children.
    BoundsChanged();
    // Distances to the parent's right and bottom edges are recorded only for moves made outside
    // the parent's alignment. This stops AlignControls' own SetBounds calls from overwriting what
    // the anchors keep. For example, client right 400, left 300 and width 80 give FAnchorRight 20.
    if (FParent && FParent->FAlignLevel == 0) {
        const RECT client = FParent->ClientRect();
        FAnchorRight = client.right - (FLeft + FWidth);
        FAnchorBottom = client.bottom - (FTop + FHeight);
        FAnchorsKnown = true;
    }
    // OnResize runs only when the size changed, not on a pure move.
    if (resized) Resize();
    RequestAlign();
}

// Only an aligned control asks its parent to realign, and never while that parent is already
// aligning. This keeps AlignControls from recursing through its own SetBounds calls.
void TControl::RequestAlign() {
    if (FParent && FParent->FAlignLevel == 0 && FAlign != TAlign::alNone) FParent->Realign();
}

// Only graphic controls paint inside the parent's window, so only they invalidate part of it. A
// windowed control repaints its own window, and a hidden control or one whose parent has no window
// has nothing to invalidate.
void TControl::InvalidateParentRect() {
    if (dynamic_cast<TWinControl*>(this) || !FParent || !FParent->HandleAllocated() || !FVisible) return;
    const RECT r = BoundsRect();
    ::InvalidateRect(FParent->Handle(), &r, TRUE);
}

// Built once. Subclasses extend it by passing this table as their base, as TWinControl does below.
const property_table& TControl::PublishedProperties() const {
    static const property_table table = property_table::of<TControl>(TComponent::PublishedProperties())
        .integer(u"Left", &TControl::Left, &TControl::SetLeft)
        .integer(u"Top", &TControl::Top, &TControl::SetTop)
        .integer(u"Width", &TControl::Width, &TControl::SetWidth)
        .integer(u"Height", &TControl::Height, &TControl::SetHeight)
        .enumeration(u"Align", &TControl::Align, &TControl::SetAlign,
                     {u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient"}, TAlign::alNone)
        .set_of(u"Anchors", &TControl::Anchors, &TControl::SetAnchors, {u"akLeft", u"akTop", u"akRight", u"akBottom"},
                TAnchors{TAnchorKind::akLeft, TAnchorKind::akTop})
        .persistent(u"Constraints", [](const TControl& c) { return &const_cast<TControl&>(c).Constraints(); })
        .string(u"Caption", &TControl::Caption, &TControl::SetCaption, String())
        .color(u"Color", &TControl::Color, &TControl::SetColor, clBtnFace)
        .boolean(u"ParentColor", &TControl::ParentColor, &TControl::SetParentColor, false)
        .persistent(u"Font", [](const TControl& c) { return &const_cast<TControl&>(c).Font(); })
        .boolean(u"ParentFont", &TControl::ParentFont, &TControl::SetParentFont, true)
        .enumeration(u"BiDiMode", &TControl::BiDiMode, &TControl::SetBiDiMode, bidi_mode_names(),
                     TBiDiMode::bdLeftToRight)
        .boolean(u"ParentBiDiMode", &TControl::ParentBiDiMode, &TControl::SetParentBiDiMode, true)
        .cursor(u"Cursor", &TControl::Cursor, &TControl::SetCursor, crDefault)
        .string(u"Hint", &TControl::Hint, &TControl::SetHint, String())
        .boolean(u"ShowHint", &TControl::ShowHint, &TControl::SetShowHint, false)
        .boolean(u"Enabled", &TControl::Enabled, &TControl::SetEnabled, true)
        .boolean(u"Visible", &TControl::Visible, &TControl::SetVisible, true)
        .component(u"PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu)
        .event(u"OnClick", &TControl::OnClick)
        .event(u"OnDblClick", &TControl::OnDblClick)
        .event(u"OnResize", &TControl::OnResize)
        .event(u"OnMouseEnter", &TControl::OnMouseEnter)
        .event(u"OnMouseLeave", &TControl::OnMouseLeave)
        .event(u"OnMouseDown", &TControl::OnMouseDown)
        .event(u"OnMouseUp", &TControl::OnMouseUp)
        .event(u"OnMouseMove", &TControl::OnMouseMove);
    return table;
}

// Without a window, the client area is the whole control, placed at its own origin.
RECT TControl::ClientRect() { return RECT{0, 0, FWidth, FHeight}; }

// Adds the difference between the outer size and the client size. A 120-wide window with a
// 100-wide client, asked for a 200-wide client, becomes 220 wide. For a graphic control the two
// sizes are equal.
void TControl::SetClientSize(int width, int height) {
    const RECT client = ClientRect();
    SetBounds(FLeft, FTop, FWidth + width - client.right, FHeight + height - client.bottom);
}

// The screen position of the control's top-left corner: the parent's client origin plus this
// control's offset. It throws for a control with no parent; TWinControl asks its window instead.
POINT TControl::ClientOrigin() {
    if (!FParent) throw EInvalidOperation(u"Control '" + Name() + u"' has no parent window");
    const POINT p = FParent->ClientOrigin();
    return POINT{p.x + FLeft, p.y + FTop};
}

POINT TControl::ClientToScreen(POINT point) {
    const POINT o = ClientOrigin();
    return POINT{point.x + o.x, point.y + o.y};
}

POINT TControl::ScreenToClient(POINT point) {
    const POINT o = ClientOrigin();
    return POINT{point.x - o.x, point.y - o.y};
}

// Realigns the parent at once, which also moves already aligned siblings to make room.
void TControl::SetAlign(TAlign value) {
    if (value == FAlign) return;
    FAlign = value;
    if (FParent) FParent->Realign();
}

// Only stored here; the parent's next realign applies it.
void TControl::SetAnchors(TAnchors value) { FAnchors = value; }

void TControl::SetConstraints(const TSizeConstraints& value) { FConstraints.Assign(&value); }

// --- TSizeConstraints

TSizeConstraints::TSizeConstraints(int min_width, int min_height, int max_width, int max_height)
    : FMinWidth(min_width), FMinHeight(min_height), FMaxWidth(max_width), FMaxHeight(max_height) {}

void TSizeConstraints::changed() {
    if (OnChange) OnChange(this);
}

// A limit of 0 means unlimited. A new minimum above a set maximum raises the maximum with it: with
// MaxWidth 100, SetMinWidth(150) leaves both at 150.
void TSizeConstraints::SetMinWidth(int value) {
    if (value == FMinWidth) return;
    FMinWidth = value;
    if (FMaxWidth > 0 && value > FMaxWidth) FMaxWidth = value;
    changed();
}

void TSizeConstraints::SetMinHeight(int value) {
    if (value == FMinHeight) return;
    FMinHeight = value;
    if (FMaxHeight > 0 && value > FMaxHeight) FMaxHeight = value;
    changed();
}

// A new positive maximum below the minimum pulls the minimum down; setting 0 lifts the limit and
// leaves the minimum alone. With MinWidth 80, SetMaxWidth(50) leaves both at 50.
void TSizeConstraints::SetMaxWidth(int value) {
    if (value == FMaxWidth) return;
    FMaxWidth = value;
    if (value > 0 && value < FMinWidth) FMinWidth = value;
    changed();
}

void TSizeConstraints::SetMaxHeight(int value) {
    if (value == FMaxHeight) return;
    FMaxHeight = value;
    if (value > 0 && value < FMinHeight) FMinHeight = value;
    changed();
}

// Copies the four limits exactly as they are, without the min/max reconciling the setters do, and
// notifies once. Any other source goes to TPersistent::Assign.
void TSizeConstraints::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TSizeConstraints*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    FMinWidth = other->FMinWidth;
    FMinHeight = other->FMinHeight;
    FMaxWidth = other->FMaxWidth;
    FMaxHeight = other->FMaxHeight;
    changed();
}

const property_table& TSizeConstraints::PublishedProperties() const {
    static const property_table table = property_table::of<TSizeConstraints>(TPersistent::PublishedProperties())
        .integer(u"MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight, 0)
        .integer(u"MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth, 0)
        .integer(u"MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight, 0)
        .integer(u"MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth, 0);
    return table;
}

// A graphic control is showing only when it and every windowed ancestor are showing. TWinControl
// overrides this with its window's visibility.
bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

// Hiding invalidates before the flag changes, because InvalidateParentRect does nothing for a
// hidden control; showing invalidates after it. An aligned control also makes the parent realign,
// since AlignControls skips hidden controls and the others must move into or out of its space.
void TControl::SetVisible(bool value) {
    if (value == FVisible) return;
    if (!value) InvalidateParentRect();
    FVisible = value;
    InvalidateParentRect();
    Perform(CM_VISIBLECHANGED, value, 0);
    if (FParent && FAlign != TAlign::alNone) FParent->Realign();
}

// Notifies through CM_ENABLEDCHANGED, then repaints. TWinControl enables or disables its window
// before calling this.
void TControl::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    Perform(CM_ENABLEDCHANGED, 0, 0);
    Invalidate();
}

// An explicit colour stops this control from following its parent. Children that still follow this
// control take the new colour in turn, so one change runs down the tree.
void TControl::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    FParentColor = false;
    Perform(CM_COLORCHANGED, 0, 0);
    Invalidate();
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* c : self->FControls) c->ParentColorChanged();
}

// Turning this off keeps the current colour; turning it on copies the parent's colour at once.
void TControl::SetParentColor(bool value) {
    FParentColor = value;
    if (value) ParentColorChanged();
}

// SetColor clears FParentColor as it does for any explicit colour, so the flag is set back
// afterwards: this colour came from the parent, not from the user.
void TControl::ParentColorChanged() {
    if (!FParentColor || !FParent) return;
    SetColor(FParent->Color());
    FParentColor = true;
}

void TControl::SetParentFont(bool value) {
    FParentFont = value;
    if (value) ParentFontChanged();
}

// Assign fires the font's OnChange, so FontChanged runs, clears FParentFont and passes the font on
// to this control's children.
void TControl::ParentFontChanged() {
    if (!FParentFont || !FParent) return;
    FFont->Assign(&FParent->Font());
    FParentFont = true; // the copy above is not the user's choice
}

// Every font change, whether set by the user or copied from a parent, ends up here. It marks the
// font as the control's own, notifies with CM_FONTCHANGED, repaints, and offers the font to
// children that follow this control.
void TControl::FontChanged() {
    FParentFont = false;
    Perform(CM_FONTCHANGED, 0, 0);
    Invalidate();
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* c : self->FControls) c->ParentFontChanged();
}

// Same pattern as SetColor: an explicit mode stops following the parent and passes down to
// children that follow this control.
void TControl::SetBiDiMode(TBiDiMode value) {
    if (value == FBiDiMode) return;
    FBiDiMode = value;
    FParentBiDiMode = false;
    Perform(CM_BIDIMODECHANGED, 0, 0);
    Invalidate();
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* c : self->FControls) c->ParentBiDiModeChanged();
}

void TControl::SetParentBiDiMode(bool value) {
    FParentBiDiMode = value;
    if (value) ParentBiDiModeChanged();
}

void TControl::ParentBiDiModeChanged() {
    if (!FParentBiDiMode || !FParent) return;
    SetBiDiMode(FParent->BiDiMode());
    FParentBiDiMode = true; // taken from the parent, not the user's choice
}

// Only sends CM_CURSORCHANGED. The shown cursor is chosen during the window's WM_SETCURSOR
// handling.
void TControl::SetCursor(TCursor value) {
    if (value == FCursor) return;
    FCursor = value;
    Perform(CM_CURSORCHANGED, 0, 0);
}

// Asks to be told when the menu is freed, so that Notification can drop the pointer.
void TControl::SetPopupMenu(TPopupMenu* value) {
    FPopupMenu = value;
    if (value) value->FreeNotification(this);
}

// A windowed control that has a window sets the window text instead. Its WM_SETTEXT handling then
// stores FText and sends CM_TEXTCHANGED, so returning here avoids notifying twice. Otherwise the
// text is stored and notified directly, and CreateParams passes it on when the window is made.
void TControl::SetText(const String& value) {
    if (value == FText) return;
    auto* self = dynamic_cast<TWinControl*>(this);
    if (self && self->HandleAllocated()) {
        // WM_SETTEXT stores the text and reports the change.
        ::SetWindowTextW(self->Handle(), wide(value));
        return;
    }
    FText = value;
    Perform(CM_TEXTCHANGED, 0, 0);
}

// A graphic control is repainted by invalidating its area of the parent's window.
void TControl::Invalidate() { InvalidateParentRect(); }

// Paints whatever is pending in the parent's window now, since that is where a graphic control is
// drawn.
void TControl::Update() {
    if (FParent) FParent->Update();
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

// The end of FControls is the top: PaintControls draws it last and ControlAtPos tests it first.
// The control's window, if any, also moves to the top of the z-order. The tab order is left alone.
void TControl::BringToFront() {
    if (!FParent) return;
    auto& list = FParent->FControls;
    list.erase(std::find(list.begin(), list.end(), this));
    list.push_back(this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        ::SetWindowPos(w->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

// Moves the control to the start of FControls, under its siblings, and its window to the bottom of
// the z-order.
void TControl::SendToBack() {
    if (!FParent) return;
    auto& list = FParent->FControls;
    list.erase(std::find(list.begin(), list.end(), this));
    list.insert(list.begin(), this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        ::SetWindowPos(w->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

// Sends a message synchronously through Dispatch, hooks included, with Result starting at 0. The
// return value is whatever the handlers left in Result.
LRESULT TControl::Perform(UINT msg, WPARAM w_param, LPARAM l_param) {
    TMessage m{msg, w_param, l_param, 0};
    Dispatch(m);
    return m.Result;
}

// The chain is made on first use. Ids grow by one per hook and are never reused, and each new hook
// goes to the end, so it runs before every older one. The returned handle holds only a weak
// pointer, so it may outlive the control.
window_hook TControl::HookWindowProc(TWndHook hook) {
    if (!FHooks) FHooks = std::make_shared<detail::window_hook_chain>();
    const std::uint64_t id = FHooks->next_id++;
    FHooks->entries.push_back(
        std::make_shared<detail::window_hook_chain::entry>(detail::window_hook_chain::entry{id, std::move(hook)}));
    return window_hook(FHooks, id);
}

void TControl::Dispatch(TMessage& message) {
    // While the control is being destroyed its hookers may be half gone; its own handling still needs
    // every message as it was sent.
    if (!FHooks || FHooks->entries.empty() || ComponentState().contains(TComponentStateFlag::csDestroying)) {
        if (WindowProc) WindowProc(message);
        return;
    }
    // The hooks of this moment, newest first; one removed meanwhile is skipped.
    const auto hooks = FHooks->entries;
    // Each hook gets a continuation that runs the next older hook, and the last continuation calls
    // WindowProc. With hooks A then B, B runs first; if B calls next, A runs, and A's next reaches
    // WindowProc. A hook that never calls next stops the message there, and it may change the
    // message before passing it on.
    struct runner {
        TControl& control;
        const std::vector<std::shared_ptr<detail::window_hook_chain::entry>>& hooks;
        void run(size_t count, TMessage& m) const {
            while (count > 0 && hooks[count - 1]->removed) --count;
            if (count == 0) {
                if (control.WindowProc) control.WindowProc(m);
                return;
            }
            const auto& e = hooks[count - 1];
            e->hook(m, [this, count](TMessage& next) { run(count - 1, next); });
        }
    };
    // The copied list keeps each entry, and its hook, alive even if that hook is unhooked while it
    // runs. Hooks added during this message are not in the copy and first run on the next message.
    runner{*this, hooks}.run(hooks.size(), message);
}

// Handles the framework's mouse enter and leave notices, passes mouse messages to handle_mouse,
// and leaves everything else to DefaultHandler, which does nothing for a graphic control.
void TControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case CM_MOUSEENTER:
        FMouseInControl = true;
        if (OnMouseEnter) OnMouseEnter(this);
        return;
    case CM_MOUSELEAVE:
        // Leaving a control cancels any hint that is showing or pending.
        if (Application) Application->CancelHint();
        FMouseInControl = false;
        if (OnMouseLeave) OnMouseLeave(this);
        return;
    default: break;
    }
    if (is_mouse_message(message.Msg)) {
        handle_mouse(message);
        return;
    }
    DefaultHandler(message);
}

// GET_X_LPARAM sign-extends, so a point left of or above the control, as a captured control
// receives, stays negative.
void TControl::handle_mouse(TMessage& message) {
    const int x = GET_X_LPARAM(message.LParam), y = GET_Y_LPARAM(message.LParam);
    TShiftState shift = shift_from_keys(message.WParam);
    switch (message.Msg) {
    case WM_MOUSEMOVE: MouseMove(shift, x, y); break;
    case WM_LBUTTONDOWN:
        FMouseDown = true;
        MouseDown(TMouseButton::mbLeft, shift, x, y);
        break;
    // A double-click also counts as a press. MouseDown follows it, flagged ssDouble when the
    // control takes double clicks, and FMouseDown is set so that the next button-up can still
    // click.
    case WM_LBUTTONDBLCLK:
        FMouseDown = true;
        if (FControlStyle.contains(TControlStyleFlag::csDoubleClicks)) {
            DblClick();
            shift.include(TShiftStateFlag::ssDouble);
        }
        MouseDown(TMouseButton::mbLeft, shift, x, y);
        break;
    // A click needs the press to have started on this control and the release to fall inside it.
    // With width 100, a release at x 99 clicks and one at x 100 does not. Click runs before
    // MouseUp.
    case WM_LBUTTONUP: {
        const bool clicked = FMouseDown && FControlStyle.contains(TControlStyleFlag::csClickEvents) && x >= 0 &&
                             y >= 0 && x < FWidth && y < FHeight;
        FMouseDown = false;
        if (clicked) Click();
        MouseUp(TMouseButton::mbLeft, shift, x, y);
        break;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: MouseDown(TMouseButton::mbRight, shift, x, y); break;
    case WM_RBUTTONUP: MouseUp(TMouseButton::mbRight, shift, x, y); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: MouseDown(TMouseButton::mbMiddle, shift, x, y); break;
    case WM_MBUTTONUP: MouseUp(TMouseButton::mbMiddle, shift, x, y); break;
    default: break;
    }
    // The message still reaches DefaultHandler after the events; for a windowed control that is
    // the window's default procedure.
    DefaultHandler(message);
}

// A graphic control has no window procedure to fall back on.
void TControl::DefaultHandler(TMessage&) {}

void TControl::Click() {
    if (OnClick) OnClick(this);
}
void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}
void TControl::Resize() {
    if (OnResize) OnResize(this);
}
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

// --- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    Destroying(); // messages of the closing window see the component as being destroyed
    // Children go with their parent, newest first; each leaves its owner's list as it goes.
    while (!FControls.empty()) delete FControls.back();
    if (FHandle) ::DestroyWindow(FHandle);
}

// Makes the window on the first request. FCreating turns a re-entrant request, made while the
// window is being created, into an exception instead of endless recursion; scope_exit clears the
// flag even when creation throws.
HWND TWinControl::Handle() {
    if (!FHandle) {
        if (FCreating) throw EInvalidOperation(u"Control '" + Name() + u"' is creating its window");
        FCreating = true;
        auto done = scope_exit([this] { FCreating = false; });
        CreateWnd();
    }
    return FHandle;
}

// CS_DBLCLKS is what makes the system send the WM_*DBLCLK messages that handle_mouse relies on.
// Asking for the parent's Handle here makes the parent's window first. The window class is named
// after the control's class, so each class registers its own.
void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = FText;
    params.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (Visible()) params.Style |= WS_VISIBLE;
    if (!Enabled()) params.Style |= WS_DISABLED;
    if (FTabStop) params.Style |= WS_TABSTOP;
    params.X = FLeft;
    params.Y = FTop;
    params.Width = FWidth;
    params.Height = FHeight;
    if (FParent)
        params.WndParent = FParent->Handle();
    else
        params.WndParent = FParentWindow;
    params.WindowClass.cbSize = sizeof(WNDCLASSEXW);
    params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    params.WindowClass.hInstance = instance();
    params.WindowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    params.WinClassName = ClassName();
}

// A child style with no parent window throws before anything is registered. Once the window exists
// it gets the control's font, then a window is made for each windowed child (walking a copy of the
// list, so changes to the list do not disturb the loop), and finally the children are aligned to
// the real client size.
void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    if ((params.Style & WS_CHILD) && !params.WndParent)
        throw EInvalidOperation(u"Control '" + Name() + u"' has no parent window");
    params.WindowClass.lpszClassName = wide(params.WinClassName);
    register_window_class(params.WindowClass);
    CreateWindowHandle(params);
    // Bound from the window's first message. A window that was made but never reached the framework's
    // window procedure (its class name registered first by other code) leaves none, in every build.
    if (!FHandle) RaiseLastOSError(0, u"window class " + params.WinClassName);
    ::SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), 0);
    for (TControl* c : std::vector<TControl*>(FControls))
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->HandleNeeded();
    Realign();
}

// Binds this object to the new window so that every message reaches window_message, and the handle
// lands in FHandle.
void TWinControl::CreateWindowHandle(const TCreateParams& params) {
    create_bound_window(params.ExStyle, wide(params.WinClassName), wide(params.Caption), params.Style, params.X,
                        params.Y, params.Width, params.Height, params.WndParent,
                        {this, [this](TMessage& m) { window_message(m); }, &FHandle});
}

// Every message goes through Dispatch. CM_RELEASE additionally deletes a form once it has been
// handled, even if handling throws; any other control is only dispatched.
void TWinControl::window_message(TMessage& message) {
    if (message.Msg != CM_RELEASE) {
        Dispatch(message);
        return;
    }
    // Posted by Release: the form's own handlers have all returned by now.
    auto release = scope_exit([this] {
        if (auto* form = dynamic_cast<TCustomForm*>(this)) delete form;
    });
    Dispatch(message);
}

void TWinControl::DestroyWnd() {
    if (FHandle) ::DestroyWindow(FHandle);
}

void TWinControl::DestroyHandle() {
    if (FHandle) DestroyWnd();
}

// Without a window there is nothing to remake: the next Handle() call creates one from the current
// settings.
void TWinControl::RecreateWnd() {
    if (!FHandle) return;
    // A form's styles leave WS_VISIBLE out (it is shown by its own step), so a shown window made again
    // would stay hidden: it comes back where and as it was (normal, maximised or minimised).
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // Placement is taken only from a visible window, so a hidden window stays hidden.
    const bool shown = ::IsWindowVisible(FHandle) && ::GetWindowPlacement(FHandle, &placement);
    DestroyHandle();
    HandleNeeded();
    if (shown && !::IsWindowVisible(FHandle)) ::SetWindowPlacement(FHandle, &placement);
}

// A new control goes to the end of both lists: on top of its siblings and last in tab order.
// Inherited font, colour and mode are applied before any window is touched.
void TWinControl::InsertControl(TControl* control) {
    control->FParent = this;
    FControls.push_back(control);
    if (auto* w = dynamic_cast<TWinControl*>(control)) FTabList.push_back(w);
    if (control->FParentFont) control->ParentFontChanged();
    if (control->FParentColor) control->ParentColorChanged();
    if (control->FParentBiDiMode) control->ParentBiDiModeChanged();
    // An existing window is moved under this control's window. A control without a window gets one
    // only if this parent already has one; otherwise it waits until the parent's CreateWnd makes
    // it.
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        if (w->HandleAllocated())
            ::SetParent(w->Handle(), HandleAllocated() ? FHandle : nullptr);
        else if (HandleAllocated())
            w->HandleNeeded();
    }
    control->InvalidateParentRect();
    // Edge distances are measured here as in SetBounds, so the inserted control keeps its anchored
    // place when the parent later resizes.
    if (FAlignLevel == 0) {
        const RECT client = ClientRect();
        control->FAnchorRight = client.right - (control->FLeft + control->FWidth);
        control->FAnchorBottom = client.bottom - (control->FTop + control->FHeight);
        control->FAnchorsKnown = true;
    }
    Realign();
}

// The old area is invalidated while FParent is still set, since InvalidateParentRect needs it. The
// child's window is destroyed because it lives inside this control's window. The control must be a
// child of this one.
void TWinControl::RemoveControl(TControl* control) {
    control->InvalidateParentRect();
    auto& s = state();
    if (s.capture_control == control) s.capture_control = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(control)) w->DestroyHandle();
    FControls.erase(std::find(FControls.begin(), FControls.end(), control));
    if (auto* w = dynamic_cast<TWinControl*>(control)) FTabList.erase(std::find(FTabList.begin(), FTabList.end(), w));
    control->FParent = nullptr;
    Realign();
}

// True for this control itself and for any control below it, found by walking up from the given
// control.
bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

// pos is in this control's client coordinates. The search runs from the top sibling down and
// returns the first visible control (also enabled, unless allow_disabled) whose rectangle holds
// the point; right and bottom edges count as outside. Windowed children are included, so callers
// test for them.
TControl* TWinControl::ControlAtPos(POINT pos, bool allow_disabled) {
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible() || (!allow_disabled && !c->Enabled())) continue;
        const RECT r = c->BoundsRect();
        if (::PtInRect(&r, pos)) return c;
    }
    return nullptr;
}

// The index in the parent's tab list, which includes controls with TabStop off; -1 when there is
// no parent.
int TWinControl::TabOrder() const {
    if (!FParent) return -1;
    const auto& list = FParent->FTabList;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

// The value is clamped into range. Among three other controls, 10 puts the control last (index 3)
// and -1 puts it first.
void TWinControl::SetTabOrder(int value) {
    if (!FParent) return;
    // The tab order is a list of its own: bringing a control to the front leaves its place in it.
    auto& list = FParent->FTabList;
    list.erase(std::find(list.begin(), list.end(), this));
    const auto at = static_cast<std::size_t>(std::clamp(value, 0, static_cast<int>(list.size())));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
}

// Only the controls with TabStop set, in tab order.
std::vector<TWinControl*> TWinControl::TabList() const {
    std::vector<TWinControl*> result;
    for (TWinControl* w : FTabList)
        if (w->FTabStop) result.push_back(w);
    return result;
}

// Every control from this one upward must be visible and enabled, and the topmost one must be a
// form.
bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return GetParentForm(this) != nullptr;
}

bool TWinControl::Focused() const { return FHandle && ::GetFocus() == FHandle; }

// On a form that is not showing yet, the control is recorded as the form's active control.
// Otherwise its window, made now if needed, takes the focus.
void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && !form->Showing()) {
        form->SetActiveControl(this);
        return;
    }
    ::SetFocus(Handle());
}

// Each call undoes one level of holding off alignment. A realign requested in the meantime runs
// once the level reaches zero.
void TWinControl::EnableAlign() {
    if (--FAlignLevel == 0 && FRealignPending) Realign();
}

// While alignment is held off, the request is only remembered. Otherwise the children are laid out
// within the client area, after AdjustClientRect has taken off any room a subclass reserves.
// FAlignLevel is raised meanwhile, so the children's SetBounds calls neither call back here nor
// record anchor distances again.
void TWinControl::Realign() {
    if (FAlignLevel > 0) {
        FRealignPending = true;
        return;
    }
    FRealignPending = false;
    RECT r = ClientRect();
    AdjustClientRect(r);
    ++FAlignLevel;
    auto done = scope_exit([this] { --FAlignLevel; });
    AlignControls(r);
}

// Fills the area edge by edge (top, bottom, left, right, then client), each group taking its space
// off rect. In a 400x300 client, a top control 30 high, a bottom one 20 high and a left one 100
// wide get (0,0,400,30), (0,280,400,20) and (0,30,100,250), and a client control gets
// (100,30,300,250).
void TWinControl::AlignControls(RECT& rect) {
    auto aligned = [&](TAlign a) {
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->FAlign == a && c->Visible()) list.push_back(c);
        // Controls of one alignment keep their order on screen: by position from the edge they fill.
        std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
            switch (a) {
            case TAlign::alTop: return x->FTop < y->FTop;
            // Bottom and right controls are sorted by their far edge, descending, so the control
            // nearest that edge is placed first, right against it.
            case TAlign::alBottom: return x->FTop + x->FHeight > y->FTop + y->FHeight;
            case TAlign::alLeft: return x->FLeft < y->FLeft;
            case TAlign::alRight: return x->FLeft + x->FWidth > y->FLeft + y->FWidth;
            default: return false;
            }
        });
        return list;
    };
    for (TControl* c : aligned(TAlign::alTop)) {
        c->SetBounds(rect.left, rect.top, rect.right - rect.left, c->FHeight);
        rect.top += c->FHeight;
    }
    for (TControl* c : aligned(TAlign::alBottom)) {
        c->SetBounds(rect.left, rect.bottom - c->FHeight, rect.right - rect.left, c->FHeight);
        rect.bottom -= c->FHeight;
    }
    for (TControl* c : aligned(TAlign::alLeft)) {
        c->SetBounds(rect.left, rect.top, c->FWidth, std::max(0L, rect.bottom - rect.top));
        rect.left += c->FWidth;
    }
    for (TControl* c : aligned(TAlign::alRight)) {
        c->SetBounds(rect.right - c->FWidth, rect.top, c->FWidth, std::max(0L, rect.bottom - rect.top));
        rect.right -= c->FWidth;
    }
    // Every client-aligned control gets the same remaining area, so several of them overlap.
    for (TControl* c : aligned(TAlign::alClient))
        c->SetBounds(rect.left, rect.top, std::max(0L, rect.right - rect.left), std::max(0L, rect.bottom - rect.top));

    // Anchored controls keep their distance to the right and bottom edges.
    const RECT client = ClientRect();
    // Only unaligned controls whose edge distances were recorded take part. With both opposite
    // anchors a control stretches; with only the far anchor it moves. With FAnchorRight 20, left
    // 300, width 80 and a client right grown from 400 to 500, akLeft plus akRight gives width 180,
    // while akRight alone gives left 400. The full client rect is used here, not the adjusted one.
    for (TControl* c : FControls) {
        if (c->FAlign != TAlign::alNone || !c->FAnchorsKnown) continue;
        int left = c->FLeft, top = c->FTop, width = c->FWidth, height = c->FHeight;
        if (c->FAnchors.contains(TAnchorKind::akRight)) {
            if (c->FAnchors.contains(TAnchorKind::akLeft))
                width = client.right - c->FAnchorRight - left;
            else
                left = client.right - c->FAnchorRight - width;
        }
        if (c->FAnchors.contains(TAnchorKind::akBottom)) {
            if (c->FAnchors.contains(TAnchorKind::akTop))
                height = client.bottom - c->FAnchorBottom - top;
            else
                top = client.bottom - c->FAnchorBottom - height;
        }
        c->SetBounds(left, top, width, height);
    }
}

// The window follows the new bounds without changing z-order or activation, and the children are
// realigned to the new client size.
void TWinControl::BoundsChanged() {
    if (FHandle) {
        ::SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Realign();
}

// With a window, the client area excludes borders and caption.
RECT TWinControl::ClientRect() {
    if (!FHandle) return TControl::ClientRect();
    RECT r{};
    ::GetClientRect(FHandle, &r);
    return r;
}

// Asks the window for its client origin on screen, making the window first if there is none yet.
POINT TWinControl::ClientOrigin() {
    POINT p{0, 0};
    ::ClientToScreen(Handle(), &p);
    return p;
}

void TWinControl::SetVisible(bool value) {
    if (value == Visible()) return;
    TControl::SetVisible(value);
    UpdateShowing();
}

// A control shown under a parent that has a window gets its own window now. SW_SHOWNA shows it
// without activating it.
void TWinControl::UpdateShowing() {
    if (!FHandle && Visible() && FParent && FParent->HandleAllocated()) HandleNeeded();
    if (FHandle) ::ShowWindow(FHandle, Visible() ? SW_SHOWNA : SW_HIDE);
}

// The window is enabled or disabled before the base notifies, so handlers see the window and the
// flag agree.
void TWinControl::SetEnabled(bool value) {
    if (value == Enabled()) return;
    if (FHandle) ::EnableWindow(FHandle, value);
    TControl::SetEnabled(value);
}

// IsWindowVisible is false when the window or any of its ancestors is hidden. A control with no
// window is never showing.
bool TWinControl::Showing() const { return FHandle && ::IsWindowVisible(FHandle); }

// Goes through Perform so hooks see the request. CM_INVALIDATE invalidates the whole client area,
// with erasing.
void TWinControl::Invalidate() { Perform(CM_INVALIDATE, 0, 0); }

void TWinControl::Update() {
    if (FHandle) ::UpdateWindow(FHandle);
}

// Only for a control without a parent control. Setting it makes an existing window again under the
// new parent window.
void TWinControl::SetParentWindow(HWND value) {
    if (FParent || value == FParentWindow) return;
    FParentWindow = value;
    RecreateWnd();
}

// Draws the control and its windowed descendants onto any DC. The origin moves by (x, y) and
// saved_dc restores the DC afterwards, so offsets add up down the tree: a child at Left 5 inside a
// control drawn at x 10 lands at x 15. WM_ERASEBKGND and WM_PAINT carry the DC in WParam, and
// paint_handler uses it as given.
void TWinControl::PaintTo(HDC dc, int x, int y) {
    saved_dc keep(dc);
    ::OffsetViewportOrgEx(dc, x, y, nullptr);
    const RECT client = ClientRect();
    ::IntersectClipRect(dc, 0, 0, client.right, client.bottom);
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Visible()) w->PaintTo(dc, w->Left(), w->Top());
}

// Only children owned by root are reported, so streaming leaves out controls owned by another
// component.
void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    for (TControl* c : FControls)
        if (c->Owner() == root) proc(c);
}

const property_table& TWinControl::PublishedProperties() const {
    static const property_table table = property_table::of<TWinControl>(TControl::PublishedProperties())
        .integer(u"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
        .boolean(u"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, false)
        .event(u"OnEnter", &TWinControl::OnEnter)
        .event(u"OnExit", &TWinControl::OnExit)
        .event(u"OnKeyDown", &TWinControl::OnKeyDown)
        .event(u"OnKeyUp", &TWinControl::OnKeyUp)
        .event(u"OnKeyPress", &TWinControl::OnKeyPress);
    return table;
}

// Aligns once after streaming has set every property.
void TWinControl::Loaded() {
    TControl::Loaded();
    Realign();
}

// A plain windowed control draws nothing of its own; paint_handler still draws its graphic
// children through PaintControls.
void TWinControl::PaintWindow(HDC) {}

// Graphic children are drawn in list order, later ones over earlier ones. A child outside the clip
// region is skipped; otherwise it is drawn with the origin at its top-left and clipped to its
// size, so its Paint works in its own coordinates.
void TWinControl::PaintControls(HDC dc) {
    for (TControl* c : FControls) {
        if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
        const RECT r = c->BoundsRect();
        if (!::RectVisible(dc, &r)) continue;
        saved_dc keep(dc);
        ::OffsetViewportOrgEx(dc, r.left, r.top, nullptr);
        ::IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    }
}

// A DC in WParam comes from a caller such as PaintTo and is used as given. Otherwise this window's
// own paint DC is taken through paint_dc.
void TWinControl::paint_handler(TMessage& message) {
    if (message.WParam) {
        const HDC dc = reinterpret_cast<HDC>(message.WParam);
        PaintWindow(dc);
        PaintControls(dc);
        return;
    }
    const paint_dc dc(FHandle);
    PaintWindow(dc.get());
    PaintControls(dc.get());
}

// Reads the actual window rectangle straight into the fields, so SetBounds, its constraints and
// anchor recording are bypassed. A child window's rectangle is mapped from screen to its parent's
// client coordinates; a top-level window keeps screen coordinates. Returns whether the size
// changed.
bool TWinControl::UpdateBounds() {
    RECT r{};
    ::GetWindowRect(FHandle, &r);
    if (HWND parent = ::GetParent(FHandle); parent && (::GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD))
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    const bool resized = r.right - r.left != FWidth || r.bottom - r.top != FHeight;
    FLeft = r.left;
    FTop = r.top;
    FWidth = r.right - r.left;
    FHeight = r.bottom - r.top;
    return resized;
}

// The form learns of the newly focused control before OnEnter runs. Losing focus only raises
// OnExit.
void TWinControl::focus_changed(bool gained) {
    TCustomForm* form = GetParentForm(this);
    if (gained) {
        if (form && form != this) form->FocusControlChanged(this);
        if (OnEnter) OnEnter(this);
    } else if (OnExit) {
        OnExit(this);
    }
}

// key is passed by reference: a handler that sets it to 0 stops WndProc from passing the message
// to the default procedure.
void TWinControl::KeyDown(std::uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(std::uint16_t& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char16_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

// Handles the messages every windowed control shares, then routes mouse input to a graphic child
// or to this control. Anything not handled here ends in TControl::WndProc.
void TWinControl::WndProc(TMessage& message) {
    auto& s = state();
    switch (message.Msg) {
    case WM_PAINT: paint_handler(message); return;
    case WM_COMMAND:
    case WM_NOTIFY: {
        // A system control's notification goes back to the control that sent it.
        const HWND from = message.Msg == WM_COMMAND ? reinterpret_cast<HWND>(message.LParam)
                          : message.LParam          ? reinterpret_cast<const NMHDR*>(message.LParam)->hwndFrom
                                                    : nullptr;
        // WM_COMMAND from a menu or accelerator carries no control handle, and a window with no
        // framework object has no sender, so both go to the default procedure. A sender receives
        // the message as CN_BASE plus the original number, and its result is passed back.
        if (TWinControl* sender = from ? FindControl(from) : nullptr; sender && sender != this) {
            message.Result = sender->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
            return;
        }
        DefaultHandler(message);
        return;
    }
    case CM_INVALIDATE:
        if (FHandle) ::InvalidateRect(FHandle, nullptr, TRUE);
        return;
    // Fills the background with the control's colour unless the colour is clNone or the control
    // paints all of itself (csOpaque). Result 1 tells the system the background is done either
    // way, so it does not erase it again.
    case WM_ERASEBKGND: {
        const HDC dc = reinterpret_cast<HDC>(message.WParam);
        if (Color() != clNone && !ControlStyle().contains(TControlStyleFlag::csOpaque)) {
            const RECT r = ClientRect();
            unique_hbrush brush(::CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color()))));
            ::FillRect(dc, &r, brush.get());
        }
        message.Result = 1;
        return;
    }
    case WM_WINDOWPOSCHANGED: {
        const UINT flags = reinterpret_cast<WINDOWPOS*>(message.LParam)->flags;
        const bool changed = !(flags & SWP_NOSIZE) || !(flags & SWP_NOMOVE);
        // The size and move messages that the default handling sends already see the new bounds (a
        // window the system restores from its minimised size, for one).
        const bool resized = changed && UpdateBounds();
        DefaultHandler(message);
        // Realignment and OnResize come after the default handling, and OnResize runs only when
        // the size really changed, not on a move.
        if (changed) {
            Realign();
            if (resized) Resize();
        }
        return;
    }
    // The default procedure stores the text in the window first; FText then takes the same text,
    // so Caption and the window agree.
    case WM_SETTEXT:
        DefaultHandler(message);
        FText = from_wide(reinterpret_cast<const wchar_t*>(message.LParam));
        Perform(CM_TEXTCHANGED, 0, 0);
        return;
    case WM_SETFOCUS:
        DefaultHandler(message);
        focus_changed(true);
        return;
    // Drag limits follow the constraints. A limit of 0 leaves the system's value in place.
    case WM_GETMINMAXINFO: {
        DefaultHandler(message);
        auto* info = reinterpret_cast<MINMAXINFO*>(message.LParam);
        const TSizeConstraints& c = Constraints();
        if (c.MinWidth() > 0) info->ptMinTrackSize.x = c.MinWidth();
        if (c.MinHeight() > 0) info->ptMinTrackSize.y = c.MinHeight();
        if (c.MaxWidth() > 0) info->ptMaxTrackSize.x = c.MaxWidth();
        if (c.MaxHeight() > 0) info->ptMaxTrackSize.y = c.MaxHeight();
        return;
    }
    case WM_KILLFOCUS:
        DefaultHandler(message);
        focus_changed(false);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        auto key = static_cast<std::uint16_t>(message.WParam);
        KeyDown(key, KeyboardState());
        if (key != 0) DefaultHandler(message);
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        auto key = static_cast<std::uint16_t>(message.WParam);
        KeyUp(key, KeyboardState());
        if (key != 0) DefaultHandler(message);
        return;
    }
    case WM_CHAR: {
        auto key = static_cast<char16_t>(message.WParam);
        KeyPress(key);
        if (key != 0) DefaultHandler(message);
        return;
    }
    // Applies only to the mouse over this window's own client area. Screen's cursor, when set,
    // wins; otherwise a graphic child under the mouse gives its cursor, else this control's.
    // crDefault falls through to the default procedure, and Result 1 stops the system from setting
    // a cursor of its own.
    case WM_SETCURSOR:
        if (LOWORD(message.LParam) == HTCLIENT && reinterpret_cast<HWND>(message.WParam) == FHandle) {
            TCursor cursor = Screen ? Screen->Cursor() : crDefault;
            if (cursor == crDefault) {
                POINT p{};
                ::GetCursorPos(&p);
                ::ScreenToClient(FHandle, &p);
                TControl* c = ControlAtPos(p);
                cursor = c && !dynamic_cast<TWinControl*>(c) ? c->Cursor() : Cursor();
            }
            if (cursor != crDefault && Screen) {
                ::SetCursor(Screen->Cursors(cursor));
                message.Result = 1;
                return;
            }
        }
        DefaultHandler(message);
        return;
    // A graphic child's own menu is preferred to this control's. The menu pops up only with
    // AutoPopup set, and its PopupComponent is that child when the menu is the child's, this
    // control otherwise. Without a menu the message goes to the default procedure.
    case WM_CONTEXTMENU: {
        POINT p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
        if (p.x == -1 && p.y == -1) { // from the keyboard: the middle of the control
            const RECT r = ClientRect();
            p = {r.right / 2, r.bottom / 2};
            ::ClientToScreen(FHandle, &p);
        }
        POINT client = p;
        ::ScreenToClient(FHandle, &client);
        TControl* c = ControlAtPos(client);
        TPopupMenu* menu = c && !dynamic_cast<TWinControl*>(c) && c->PopupMenu() ? c->PopupMenu() : PopupMenu();
        if (menu && menu->AutoPopup()) {
            menu->SetPopupComponent(c && c->PopupMenu() == menu ? static_cast<TComponent*>(c) : this);
            menu->Popup(p.x, p.y);
            message.Result = 1;
            return;
        }
        DefaultHandler(message);
        return;
    }
    // The system reports the mouse leaving this window, which TrackMouseEvent below asks for.
    // Whichever of this control and its graphic children was under the mouse is told it was left.
    case WM_MOUSELEAVE:
        if (s.mouse_control == this ||
            (s.mouse_control && s.mouse_control->Parent() == this && !dynamic_cast<TWinControl*>(s.mouse_control))) {
            TControl* left = std::exchange(s.mouse_control, nullptr);
            left->Perform(CM_MOUSELEAVE, 0, 0);
        }
        DefaultHandler(message);
        return;
    default: break;
    }

    // A graphic child holding the capture gets the message first, wherever the mouse is; next
    // comes a graphic child under the point. Otherwise the message stays with this control.
    if (is_mouse_message(message.Msg)) {
        POINT p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
        TControl* target = s.capture_control && s.capture_control->Parent() == this ? s.capture_control : nullptr;
        if (!target) {
            TControl* c = ControlAtPos(p);
            if (c && !dynamic_cast<TWinControl*>(c)) target = c;
        }
        // Moving onto another control tells the old one it was left before the new one is entered.
        // TrackMouseEvent is called again on every move, because each request reports only one
        // leave.
        if (message.Msg == WM_MOUSEMOVE) {
            TControl* now = target ? target : this;
            if (s.mouse_control != now) {
                if (TControl* old = std::exchange(s.mouse_control, now)) old->Perform(CM_MOUSELEAVE, 0, 0);
                now->Perform(CM_MOUSEENTER, 0, 0);
            }
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, FHandle, 0};
            ::TrackMouseEvent(&track);
            if (Application) {
                POINT screen = p;
                ::ClientToScreen(FHandle, &screen);
                Application->hint_mouse_move(now, screen);
            }
        } else if (Application) {
            Application->CancelHint(); // a button went down or up
        }
        // A left press on a capturing child records the child and captures the mouse to this
        // window, so drags outside the child still reach it; the left release frees both. The
        // point is made relative to the child: a press at (50,40) on a child at (30,10) arrives as
        // (20,30).
        if (target) {
            const bool captures = target->ControlStyle().contains(TControlStyleFlag::csCaptureMouse);
            if ((message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONDBLCLK) && captures) {
                s.capture_control = target;
                ::SetCapture(FHandle);
            } else if (message.Msg == WM_LBUTTONUP && s.capture_control == target) {
                s.capture_control = nullptr;
                ::ReleaseCapture();
            }
            message.Result = target->Perform(message.Msg, message.WParam,
                                              point_param(p.x - target->Left(), p.y - target->Top()));
            return;
        }
        // This control's own capture follows the same rule, and it is released only when this
        // window holds it.
        if ((message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONDBLCLK) &&
            ControlStyle().contains(TControlStyleFlag::csCaptureMouse))
            ::SetCapture(FHandle);
        if (message.Msg == WM_LBUTTONUP && ::GetCapture() == FHandle &&
            ControlStyle().contains(TControlStyleFlag::csCaptureMouse))
            ::ReleaseCapture();
    }
    TControl::WndProc(message);
}

// Only system messages reach the window's original procedure. Framework messages at or above
// CM_BASE never do, and nothing is passed on before the window exists.
void TWinControl::DefaultHandler(TMessage& message) {
    if (FHandle && message.Msg < CM_BASE)
        message.Result = ::CallWindowProcW(FDefWndProc, FHandle, message.Msg, message.WParam, message.LParam);
}

// --- TCustomControl

namespace {
// Outside painting a control's canvas draws on its window's DC, taken for each drawing operation and
// given back when it ends; a control without a window measures on a screen-compatible memory DC (what
// is drawn there is not shown). While the control paints, the canvas draws on the paint DC.
class control_canvas : public TCanvas {
public:
    explicit control_canvas(TControl& control) : FControl(control) {}
    // Frees the window DC, then detaches the canvas before the members are destroyed, so the base
    // canvas no longer holds the memory DC once unique_hdc deletes it.
    ~control_canvas() override {
        FreeHandle();
        SetHandle(nullptr);
    }

    // Only the window DC is given back; the memory DC is kept for reuse until the canvas is
    // destroyed. The canvas is detached first if it was using the window DC.
    void FreeHandle() override {
        if (!FWindowDC) return;
        if (CurrentHandle() == FWindowDC->get()) SetHandle(nullptr);
        FWindowDC.reset();
    }

protected:
    // No window is made just for drawing: only an existing window lends its DC. Failing to get a
    // DC raises out of resources.
    void CreateHandle() override {
        auto* windowed = dynamic_cast<TWinControl*>(&FControl);
        if (windowed && windowed->HandleAllocated()) {
            FWindowDC.emplace(windowed->Handle());
            if (!*FWindowDC) {
                FWindowDC.reset();
                raise_out_of_resources();
            }
            SetHandle(FWindowDC->get());
            return;
        }
        // Made once and reused for every later drawing operation.
        if (!FMemoryDC) FMemoryDC.reset(::CreateCompatibleDC(nullptr));
        if (!FMemoryDC) raise_out_of_resources();
        SetHandle(FMemoryDC.get());
    }

private:
    TControl& FControl;
    std::optional<window_dc> FWindowDC; // taken per drawing operation, given back by FreeHandle
    unique_hdc FMemoryDC;
};
} // namespace

std::unique_ptr<TCanvas> make_control_canvas(TControl& control) { return std::make_unique<control_canvas>(control); }

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), FCanvas(std::make_unique<control_canvas>(*this)) {}
TCustomControl::~TCustomControl() = default;

// Binds the canvas to the paint DC and the control's font for the length of Paint.
void TCustomControl::PaintWindow(HDC dc) {
    paint_on(*FCanvas, dc, Font(), [this] { Paint(); });
}

// --- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), FCanvas(std::make_unique<control_canvas>(*this)) {}
TGraphicControl::~TGraphicControl() = default;

// A graphic control is painted only when WParam carries a DC, which the parent's PaintControls
// supplies with the origin already moved. Everything else goes to TControl::WndProc.
void TGraphicControl::WndProc(TMessage& message) {
    if (message.Msg == WM_PAINT && message.WParam) {
        paint_on(*FCanvas, reinterpret_cast<HDC>(message.WParam), Font(), [this] { Paint(); });
        return;
    }
    TControl::WndProc(message);
}

} // namespace kq
