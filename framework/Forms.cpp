/*
 * Runs the form layer of the framework: top-level forms, the hint popup, the application object
 * with its message loop, the screen and the mouse, plus start-up and shutdown of the whole layer.
 * forms_startup creates one TMouse, TScreen and TApplication, publishes them through the global
 * pointers and routes callback exceptions to TApplication::HandleException. Forms register with
 * Screen when they are built and notify Application when they go. Messages flow from
 * TApplication::HandleMessage through OnMessage hooks and dialog-key handling (IsKeyMsg) into each
 * form's WndProc. ShowModal runs a nested HandleMessage loop that ends when FModalResult becomes
 * non-zero and the close checks pass. forms_shutdown takes all of it down in reverse order.
 */
#include "framework/Forms.h"

#include "framework/ComponentText.h"
#include "framework/Conversions.h"
#include "framework/DataModules.h"
#include "framework/Files.h"
#include "framework/ImageLists.h"
#include "framework/Menus.h"
#include "framework/Properties.h"
#include "framework/ResourceStreams.h"
#include "framework/Threads.h"

#include <algorithm>
#include <functional>

namespace kq {

// Set by forms_startup and reset to null by forms_shutdown; code in this file tests each pointer
// before use, so it also runs before start-up or after shutdown.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;
TMouse* Mouse = nullptr;

namespace {

// Owns the three global singletons, plus the exception handler that was in place before start-up
// so that shutdown can put it back.
struct forms_state {
    std::unique_ptr<TApplication> application;
    std::unique_ptr<TScreen> screen;
    std::unique_ptr<TMouse> mouse;
    exception_handler previous_handler = nullptr;
    bool names_registered = false;
};

// A function-local static, built on first use, so start-up and shutdown share one instance without
// depending on the order in which globals are initialised.
forms_state& state() {
    static forms_state s;
    return s;
}

// The handler installed by forms_startup; once Application is gone it falls back to the default
// handler, so an exception is still reported.
void application_exception_handler(const std::exception_ptr& error) {
    if (Application)
        Application->HandleException(nullptr, error);
    else
        default_exception_handler(error);
}

// The window styles of a form's border; shared by CreateParams and the size of a form without window.
void border_styles(TFormBorderStyle border, TBorderIcons icons, DWORD& style, DWORD& ex_style) {
    // Every form clips its children and siblings. Worked example: bsSingle with all three icons
    // gives WS_CAPTION | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX on top of the
    // clip bits.
    style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    ex_style = 0;
    switch (border) {
    case TFormBorderStyle::bsNone: style |= WS_POPUP; break;
    case TFormBorderStyle::bsSingle: style |= WS_CAPTION | WS_BORDER; break;
    case TFormBorderStyle::bsSizeable: style |= WS_CAPTION | WS_THICKFRAME; break;
    case TFormBorderStyle::bsDialog:
        style |= WS_POPUP | WS_CAPTION;
        ex_style |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    case TFormBorderStyle::bsToolWindow:
        style |= WS_CAPTION;
        ex_style |= WS_EX_TOOLWINDOW;
        break;
    case TFormBorderStyle::bsSizeToolWin:
        style |= WS_CAPTION | WS_THICKFRAME;
        ex_style |= WS_EX_TOOLWINDOW;
        break;
    }
    // bsNone never gets a system menu. Dialog and tool-window borders get the system menu but no
    // minimize or maximize box, even when those icons are set.
    if (border != TFormBorderStyle::bsNone && icons.contains(TBorderIcon::biSystemMenu)) {
        style |= WS_SYSMENU;
        const bool tool = border == TFormBorderStyle::bsDialog || border == TFormBorderStyle::bsToolWindow ||
                          border == TFormBorderStyle::bsSizeToolWin;
        if (!tool && icons.contains(TBorderIcon::biMinimize)) style |= WS_MINIMIZEBOX;
        if (!tool && icons.contains(TBorderIcon::biMaximize)) style |= WS_MAXIMIZEBOX;
    }
}

// Depth-first: each child gets the message, then a windowed child passes it on to its own
// children. The walk stops at the first non-zero Result, so the first control that claims the
// message wins.
void broadcast(TWinControl& parent, TMessage& message) {
    for (int i = 0; i < parent.ControlCount() && message.Result == 0; ++i) {
        TControl* c = parent.Controls(i);
        message.Result = c->Perform(message.Msg, message.WParam, message.LParam);
        if (auto* w = dynamic_cast<TWinControl*>(c); w && message.Result == 0) broadcast(*w, message);
    }
}

// Output of the thread-window enumeration in ShowModal; error holds an exception raised inside the
// callback until EnumThreadWindows returns.
struct enabled_windows {
    std::vector<HWND> windows;
    std::exception_ptr error;
};

BOOL CALLBACK collect_enabled_window(HWND h, LPARAM data) noexcept {
    auto* found = reinterpret_cast<enabled_windows*>(data);
    // Returning FALSE after an exception stops the enumeration; ShowModal rethrows the kept
    // exception afterwards.
    return guard_callback(found->error, FALSE, [&] {
        if (::IsWindowVisible(h) && ::IsWindowEnabled(h)) found->windows.push_back(h);
        return TRUE;
    });
}

// Collects focusable controls in tab order, each control followed by its own descendants, so
// SelectNext can walk one flat list.
void collect_tab_stops(TWinControl& parent, std::vector<TWinControl*>& out) {
    for (TWinControl* w : parent.TabList()) {
        if (w->CanFocus()) out.push_back(w);
        collect_tab_stops(*w, out);
    }
    // Containers without TabStop still hold tab stops of their own.
    for (int i = 0; i < parent.ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(parent.Controls(i)); w && !w->TabStop()) collect_tab_stops(*w, out);
}

} // namespace

// Finds the first single '&' in the caption and compares the character after it with key, ignoring
// case. Worked example: "Save &As" with key 'a' gives true; "Tom && Jerry" has no accelerator. A
// '&' as the last character is never examined, and key 0 never matches.
bool IsAccel(std::uint16_t key, StringView caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] == u'&') {
            ++i; // "&&" shows a plain '&'
            continue;
        }
        // CharUpperW treats an argument whose high word is zero as one character and returns the
        // converted character in the low word; that is why the char is cast to a pointer and back.
        auto upper = [](char16_t c) {
            return static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(
                ::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(c)))));
        };
        return key != 0 && upper(caption[i + 1]) == upper(static_cast<char16_t>(key));
    }
    return false;
}

// Follows the std::nested_exception chain down to the innermost exception and returns its message.
// Rethrowing is the only way to inspect an exception_ptr. An exception that carries no nested one
// ends the walk.
String innermost_message(const std::exception_ptr& e) {
    std::exception_ptr current = e;
    for (;;) {
        std::exception_ptr inner;
        try {
            std::rethrow_exception(current);
        } catch (const std::nested_exception& n) {
            inner = n.nested_ptr();
        } catch (...) {
        }
        if (!inner) break;
        current = inner;
    }
    return exception_message(current);
}

// --- TCustomForm

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner), FCanvas(make_control_canvas(*this)) {
    // A form starts hidden at 0,0 with a 320 by 240 size and its own font. Component resources
    // read in AfterConstruction may override these values.
    TControl::SetVisible(false);
    SetParentFont(false);
    FLeft = FTop = 0;
    FWidth = 320;
    FHeight = 240;
    if (Screen) Screen->add_form(this);
}

TCustomForm::~TCustomForm() {
    // From here on the form's hooks are passed by: OnDestroy and the closing window are its own.
    Destroying();
    // OnDestroy runs only if AfterConstruction got as far as setting FCreated. It runs inside
    // guard_callback because a destructor must not throw.
    if (FCreated && OnDestroy) guard_callback([&] { OnDestroy(this); });
    if (Screen) Screen->remove_form(this);
    if (Application) Application->Notification(this, TOperation::opRemove);
}

void TCustomForm::AfterConstruction() {
    {
        // Alignment is held off while the stored properties stream in, and scope_exit turns it
        // back on even if reading throws, so the children are laid out once at the end.
        DisableAlign();
        auto realign = scope_exit([this] { EnableAlign(); });
        read_component_resource(*this);
    }
    // FCreated is set before OnCreate, so a form whose OnCreate throws still gets OnDestroy when
    // it is destroyed.
    FCreated = true;
    if (OnCreate) OnCreate(this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
    if (value == FBorderStyle) return;
    FBorderStyle = value;
    // The border is part of the window styles chosen in CreateParams, so the window has to be
    // rebuilt for a change to show.
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
    if (value == FBorderIcons) return;
    FBorderIcons = value;
    RecreateWnd();
}

TWindowState TCustomForm::WindowState() const {
    // While the form is hidden or has no window, the stored state is reported. Otherwise the live
    // window decides, so a user's minimize or maximize is reflected.
    if (!HandleAllocated() || !Visible()) return FWindowState;
    HWND h = const_cast<TCustomForm*>(this)->Handle();
    if (::IsIconic(h)) return TWindowState::wsMinimized;
    if (::IsZoomed(h)) return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TCustomForm::SetWindowState(TWindowState value) {
    // The value is always stored; a hidden form applies it later in showing_changed. The commands
    // array follows the enum order wsNormal, wsMinimized, wsMaximized.
    FWindowState = value;
    if (!HandleAllocated() || !Visible()) return;
    static constexpr int commands[] = {SW_RESTORE, SW_MINIMIZE, SW_MAXIMIZE};
    ::ShowWindow(Handle(), commands[static_cast<int>(value)]);
}

void TCustomForm::SetFormStyle(TFormStyle value) {
    if (value == FFormStyle) return;
    FFormStyle = value;
    // Changes the topmost flag of an existing window in place. A window created later picks the
    // style up from CreateParams.
    if (HandleAllocated())
        ::SetWindowPos(Handle(), value == TFormStyle::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetMenu(TMainMenu* value) {
    // The free notification makes Notification clear FMenu when the menu is destroyed, so the form
    // never keeps a dangling menu.
    if (FMenu) FMenu->RemoveFreeNotification(this);
    FMenu = value;
    if (FMenu) FMenu->FreeNotification(this);
    if (HandleAllocated()) ::SetMenu(Handle(), FMenu ? FMenu->Handle() : nullptr);
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove) {
        if (component == FMenu) {
            FMenu = nullptr;
            if (HandleAllocated()) ::SetMenu(Handle(), nullptr);
        }
        // Clears references to a destroyed menu or focus control; the menu is also detached from
        // the live window.
        if (component == FActiveControl) FActiveControl = nullptr;
    }
    TWinControl::Notification(component, operation);
}

const property_table& TCustomForm::PublishedProperties() const {
    // Built once on first call. The defaults given here match the constructor and field initial
    // values. WindowState is read from FWindowState, not the live window, so the stored value is
    // what gets written back. The ClientWidth and ClientHeight setters keep the other dimension
    // unchanged.
    static const property_table table = property_table::of<TCustomForm>(TWinControl::PublishedProperties())
        .enumeration(u"BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle,
                     {u"bsNone", u"bsSingle", u"bsSizeable", u"bsDialog", u"bsToolWindow", u"bsSizeToolWin"},
                     TFormBorderStyle::bsSizeable)
        .set_of(u"BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons,
                {u"biSystemMenu", u"biMinimize", u"biMaximize"},
                TBorderIcons{TBorderIcon::biSystemMenu, TBorderIcon::biMinimize, TBorderIcon::biMaximize})
        .integer(u"ClientWidth", [](const TCustomForm& f) { return const_cast<TCustomForm&>(f).ClientWidth(); },
                 [](TCustomForm& f, int w) { f.SetClientSize(w, f.ClientHeight()); })
        .integer(u"ClientHeight", [](const TCustomForm& f) { return const_cast<TCustomForm&>(f).ClientHeight(); },
                 [](TCustomForm& f, int h) { f.SetClientSize(f.ClientWidth(), h); })
        .enumeration(u"Position", &TCustomForm::Position, &TCustomForm::SetPosition,
                     {u"poDesigned", u"poDefault", u"poScreenCenter", u"poMainFormCenter", u"poOwnerFormCenter"},
                     TPosition::poDesigned)
        .enumeration(u"WindowState", [](const TCustomForm& f) { return f.FWindowState; }, &TCustomForm::SetWindowState,
                     {u"wsNormal", u"wsMinimized", u"wsMaximized"}, TWindowState::wsNormal)
        .enumeration(u"FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle, {u"fsNormal", u"fsStayOnTop"},
                     TFormStyle::fsNormal)
        .boolean(u"KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview, false)
        .boolean(u"AlphaBlend", &TCustomForm::AlphaBlend, &TCustomForm::SetAlphaBlend, false)
        .integer(u"AlphaBlendValue", &TCustomForm::AlphaBlendValue, &TCustomForm::SetAlphaBlendValue,
                 std::uint8_t{255})
        .boolean(u"TransparentColor", &TCustomForm::TransparentColor, &TCustomForm::SetTransparentColor, false)
        .color(u"TransparentColorValue", &TCustomForm::TransparentColorValue, &TCustomForm::SetTransparentColorValue,
               clBlack)
        .component(u"Menu", &TCustomForm::Menu, &TCustomForm::SetMenu)
        .event(u"OnCreate", &TCustomForm::OnCreate)
        .event(u"OnDestroy", &TCustomForm::OnDestroy)
        .event(u"OnShow", &TCustomForm::OnShow)
        .event(u"OnHide", &TCustomForm::OnHide)
        .event(u"OnActivate", &TCustomForm::OnActivate)
        .event(u"OnDeactivate", &TCustomForm::OnDeactivate)
        .event(u"OnPaint", &TCustomForm::OnPaint)
        .event(u"OnClose", &TCustomForm::OnClose)
        .event(u"OnCloseQuery", &TCustomForm::OnCloseQuery);
    return table;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    // Focus moves at once only if the form is active and visible and the control can take focus.
    // Otherwise the control is only stored, and WM_ACTIVATE or showing_changed focuses it later.
    FActiveControl = control;
    if (control && FActive && Visible() && control->CanFocus()) ::SetFocus(control->Handle());
}

void TCustomForm::FocusControlChanged(TWinControl* control) {
    FActiveControl = control;
    // The new focus control travels in LParam; the broadcast ends at the first control that
    // returns non-zero.
    TMessage m{CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control), 0};
    broadcast(*this, m);
}

// Moves focus cyclically through the flat tab list. Worked example with three stops and current at
// index 0: forward gives 1, backward gives (0 + 3 - 1) % 3 = 2. A current control that is not in
// the list goes to the first stop forward or the last stop backward.
void TCustomForm::SelectNext(TWinControl* current, bool go_forward) {
    std::vector<TWinControl*> stops;
    collect_tab_stops(*this, stops);
    if (stops.empty()) return;
    auto it = std::find(stops.begin(), stops.end(), current);
    size_t index = 0;
    if (it == stops.end())
        index = go_forward ? 0 : stops.size() - 1;
    else {
        const size_t at = static_cast<size_t>(it - stops.begin());
        index = go_forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
    }
    stops[index]->SetFocus();
}

void TCustomForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    border_styles(FBorderStyle, FBorderIcons, params.Style, params.ExStyle);
    if (!Enabled()) params.Style |= WS_DISABLED;
    if (FFormStyle == TFormStyle::fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
    // A form without an explicit parent window is owned by the main form's window, so Win32 keeps
    // it above the main form. Only the main form itself gets a taskbar button of its own, and only
    // when MainFormOnTaskBar is set.
    params.WndParent = ParentWindow();
    if (Application && !params.WndParent) {
        TCustomForm* main = Application->MainForm();
        if (main && main != this && main->HandleAllocated())
            params.WndParent = main->Handle();
        else if (main == this && Application->MainFormOnTaskBar())
            params.ExStyle |= WS_EX_APPWINDOW;
    }
}

// A recreated window (see SetBorderStyle) has lost its layered attributes, icons and menu, so all
// three are applied again here.
void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    apply_layered();
    set_icons();
    if (FMenu) ::SetMenu(Handle(), FMenu->Handle());
}

// Each of the four layered setters returns early on an unchanged value and otherwise reapplies the
// layered attributes to a live window.
void TCustomForm::SetAlphaBlend(bool value) {
    if (value == FAlphaBlend) return;
    FAlphaBlend = value;
    apply_layered();
}

void TCustomForm::SetAlphaBlendValue(std::uint8_t value) {
    if (value == FAlphaBlendValue) return;
    FAlphaBlendValue = value;
    apply_layered();
}

void TCustomForm::SetTransparentColor(bool value) {
    if (value == FTransparentColor) return;
    FTransparentColor = value;
    apply_layered();
}

void TCustomForm::SetTransparentColorValue(TColor value) {
    if (value == FTransparentColorValue) return;
    FTransparentColorValue = value;
    apply_layered();
}

// Does nothing without a window; CreateWnd calls it again once the window exists. With neither
// blending nor a colour key, WS_EX_LAYERED is removed and the whole window redrawn. Otherwise the
// style is added and the attributes are set; the flags decide which of the colour key and the
// alpha take effect, and alpha is 255 when blending is off.
void TCustomForm::apply_layered() {
    if (!HandleAllocated()) return;
    const HWND h = Handle();
    const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_EXSTYLE));
    if (!FAlphaBlend && !FTransparentColor) {
        if (ex_style & WS_EX_LAYERED) {
            ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex_style & ~static_cast<DWORD>(WS_EX_LAYERED));
            ::RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
        }
        return;
    }
    if (!(ex_style & WS_EX_LAYERED)) ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex_style | WS_EX_LAYERED);
    DWORD flags = 0;
    if (FAlphaBlend) flags |= LWA_ALPHA;
    if (FTransparentColor) flags |= LWA_COLORKEY;
    ::SetLayeredWindowAttributes(h, static_cast<COLORREF>(ColorToRGB(FTransparentColorValue)),
                                 FAlphaBlend ? FAlphaBlendValue : 255, flags);
}

TMonitor TCustomForm::Monitor() {
    // Handle() may create the window when none exists yet.
    if (!Screen) throw EInvalidOperation(u"The screen is not started");
    return Screen->MonitorFromWindow(Handle());
}

void TCustomForm::set_icons() {
    ::SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon.Handle()));
    ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FIcon.Handle()));
}

// Without a window, the client size is the form size minus the frame that AdjustWindowRectEx
// computes for the same styles and a menu when one is set. Worked example: a 320 by 240 form whose
// frame adds 16 by 39 has a 304 by 201 client area. Both sides are clamped at 0.
RECT TCustomForm::ClientRect() {
    if (HandleAllocated()) return TWinControl::ClientRect();
    DWORD style = 0, ex_style = 0;
    border_styles(FBorderStyle, FBorderIcons, style, ex_style);
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, style, FMenu != nullptr, ex_style);
    return RECT{0, 0, std::max(0L, FWidth - (frame.right - frame.left)),
                std::max(0L, FHeight - (frame.bottom - frame.top))};
}

POINT TCustomForm::ClientOrigin() {
    POINT p{0, 0};
    ::ClientToScreen(Handle(), &p);
    return p;
}

// Unlike child controls, a form counts as showing when it is visible and has a window, whatever
// its parent.
bool TCustomForm::Showing() const { return Visible() && HandleAllocated(); }

void TCustomForm::SetVisible(bool value) {
    if (value == Visible()) return;
    // If the modal result is already set, that value is kept.
    if (FModal && !value) {
        // Hiding ends a modal loop the way Close does.
        if (FModalResult == mrNone) FModalResult = mrCancel;
    }
    TControl::SetVisible(value);
    // The actual show or hide happens in showing_changed, which WndProc runs for
    // CM_SHOWINGCHANGED.
    Perform(CM_SHOWINGCHANGED, 0, 0);
}

// Showing calls Handle(), which creates the window if needed. The position is applied before
// ShowWindow so the window first appears where it belongs, in the stored window state. Hiding
// calls OnHide while the window is still up.
void TCustomForm::showing_changed() {
    if (Visible()) {
        const HWND h = Handle();
        apply_position();
        static constexpr int commands[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
        ::ShowWindow(h, commands[static_cast<int>(FWindowState)]);
        if (OnShow) OnShow(this);
        if (FActiveControl && FActiveControl->CanFocus()) ::SetFocus(FActiveControl->Handle());
    } else if (HandleAllocated()) {
        if (OnHide) OnHide(this);
        ::ShowWindow(Handle(), SW_HIDE);
    }
}

// Only the three centering positions move the form. The area is the screen's work area, or
// 0,0,1024,768 without a Screen; the main-form and owner-form positions use the main form's bounds
// when it is another form. Worked example: a 1920 by 1040 work area and a 320 by 240 form give
// left 800 and top 400.
void TCustomForm::apply_position() {
    if (FPosition != TPosition::poScreenCenter && FPosition != TPosition::poMainFormCenter &&
        FPosition != TPosition::poOwnerFormCenter)
        return;
    RECT area = Screen ? Screen->WorkAreaRect() : RECT{0, 0, 1024, 768};
    if (FPosition != TPosition::poScreenCenter && Application && Application->MainForm() &&
        Application->MainForm() != this)
        area = Application->MainForm()->BoundsRect();
    SetBounds(area.left + (area.right - area.left - FWidth) / 2, area.top + (area.bottom - area.top - FHeight) / 2,
              FWidth, FHeight);
}

void TCustomForm::Show() {
    SetVisible(true);
    // Brings the form to the front only when it has a window.
    if (HandleAllocated()) ::SetForegroundWindow(Handle());
}

// OnCloseQuery may set can_close to false to refuse.
bool TCustomForm::CloseQuery() {
    bool can_close = true;
    if (OnCloseQuery) OnCloseQuery(this, can_close);
    return can_close;
}

void TCustomForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

// A modal form only records mrCancel; the ShowModal loop then runs CloseQuery and DoClose itself.
// Otherwise the default action is caFree for the main form and caHide for the others. For the main
// form, any action other than caNone ends the application.
void TCustomForm::Close() {
    if (FModal) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    const bool main = Application && Application->MainForm() == this;
    TCloseAction action = main ? TCloseAction::caFree : TCloseAction::caHide;
    DoClose(action);
    if (action == TCloseAction::caNone) return;
    if (main) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case TCloseAction::caHide: Hide(); break;
    case TCloseAction::caMinimize: SetWindowState(TWindowState::wsMinimized); break;
    case TCloseAction::caFree: Release(); break;
    default: break;
    }
}

TModalResult TCustomForm::ShowModal() {
    // The form must be hidden and not already modal. The thread's windows are collected before
    // Show, so the form itself is never among those disabled.
    if (Visible() || FModal) throw EInvalidOperation(u"Cannot make a visible window modal");
    // Every other enabled window of the thread is disabled while the form is up.
    enabled_windows found;
    ::EnumThreadWindows(::GetCurrentThreadId(), collect_enabled_window, reinterpret_cast<LPARAM>(&found));
    rethrow_pending(found.error);
    std::vector<HWND>& disabled = found.windows;
    const HWND before = ::GetActiveWindow();
    for (HWND h : disabled) ::EnableWindow(h, FALSE);
    FModal = true;
    FModalResult = mrNone;
    // Runs on every exit, exceptions included. It re-enables only windows that still exist and
    // gives activation back to the window that had it before.
    auto restore = scope_exit([&] {
        FModal = false;
        for (HWND h : disabled)
            if (::IsWindow(h)) ::EnableWindow(h, TRUE);
        if (before && ::IsWindow(before)) ::SetActiveWindow(before);
    });
    Show();
    // Each pass handles one message or waits for one. A result other than mrNone ends the loop
    // only if CloseQuery agrees and OnClose does not choose caNone; otherwise the result is reset
    // and the form stays up. Without an Application, or once it is terminated, the loop ends with
    // the current result, mrNone if none was set.
    while (Application && !Application->Terminated()) {
        Application->HandleMessage();
        if (FModalResult == mrNone) continue;
        if (!CloseQuery()) {
            FModalResult = mrNone;
            continue;
        }
        TCloseAction action = TCloseAction::caHide;
        DoClose(action);
        if (action == TCloseAction::caNone) {
            FModalResult = mrNone;
            continue;
        }
        break;
    }
    const TModalResult result = FModalResult;
    FModal = false;
    Hide();
    return result;
}

void TCustomForm::SetModalResult(TModalResult value) {
    FModalResult = value;
    // A sent message is handled inside the loop's wait for a posted one: wake the loop to see the result.
    if (FModal && value != mrNone && HandleAllocated()) ::PostMessageW(Handle(), WM_NULL, 0, 0);
}

void TCustomForm::Release() {
    // Destruction is deferred to CM_RELEASE posted to the form's own window; nothing is posted if
    // the form has no window.
    if (HandleAllocated()) ::PostMessageW(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::PaintWindow(HDC dc) {
    // paint_on binds the canvas to the paint DC and the form's font only while OnPaint runs;
    // without a handler nothing is drawn.
    if (OnPaint) paint_on(*FCanvas, dc, Font(), [this] { OnPaint(this); });
}

void TCustomForm::dialog_key(TMessage& message) {
    // Tab without Ctrl moves focus, and Shift reverses the direction. Ctrl+Tab leaves Result at 0,
    // so the key is not treated as handled.
    if (message.Msg == CM_DIALOGKEY && message.WParam == VK_TAB) {
        if (::GetKeyState(VK_CONTROL) >= 0) {
            SelectNext(FActiveControl, ::GetKeyState(VK_SHIFT) >= 0);
            message.Result = 1;
        }
        return;
    }
    // Other dialog keys and characters go to the children with Result cleared, so the first child
    // that claims the key decides the outcome.
    TMessage m{message.Msg, message.WParam, message.LParam, 0};
    broadcast(*this, m);
    message.Result = m.Result;
}

void TCustomForm::WndProc(TMessage& message) {
    switch (message.Msg) {
    // WM_CLOSE goes through Close, so close queries and actions apply instead of the default
    // handling.
    case WM_CLOSE: Close(); return;
    case CM_SHOWINGCHANGED: showing_changed(); return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR: dialog_key(message); return;
    case WM_ACTIVATE:
        // The default handling runs first, then the form records that it is active, becomes
        // Screen's active form, refocuses its stored control and calls OnActivate. Deactivation
        // only clears the flag and calls OnDeactivate.
        DefaultHandler(message);
        if (LOWORD(message.WParam) != WA_INACTIVE) {
            FActive = true;
            if (Screen) Screen->set_active_form(this);
            if (FActiveControl && FActiveControl->CanFocus()) ::SetFocus(FActiveControl->Handle());
            if (OnActivate) OnActivate(this);
        } else {
            FActive = false;
            if (OnDeactivate) OnDeactivate(this);
        }
        return;
    case WM_SYSCOMMAND:
        // The low four bits of the command are reserved by the system, so they are masked off. The
        // new state is recorded and the message then goes on to the base handling, which carries
        // it out.
        if ((message.WParam & 0xFFF0) == SC_MINIMIZE) FWindowState = TWindowState::wsMinimized;
        if ((message.WParam & 0xFFF0) == SC_MAXIMIZE) FWindowState = TWindowState::wsMaximized;
        if ((message.WParam & 0xFFF0) == SC_RESTORE) FWindowState = TWindowState::wsNormal;
        break;
    case WM_COMMAND:
        // A menu or accelerator command has LParam 0 and notification code 0 or 1. Only code 0 is
        // offered to the main menu here; whatever the menu does not take goes to the base
        // handling.
        if (message.LParam == 0 && HIWORD(message.WParam) == 0 && FMenu &&
            FMenu->DispatchCommand(LOWORD(message.WParam))) {
            return;
        }
        break;
    case WM_INITMENUPOPUP:
        if (FMenu) FMenu->DispatchPopup(reinterpret_cast<HMENU>(message.WParam));
        break;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
        // wParam 0 marks an owner-drawn menu item rather than a control.
        if (message.WParam == 0 && FMenu && FMenu->DispatchOwnerDraw(message)) return;
        break;
    default: break;
    }
    TWinControl::WndProc(message);
}

// --- THintWindow

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    // Tooltip colours; the window starts hidden and is shown only through ActivateHint.
    SetColor(clInfoBk);
    SetParentFont(false);
    Font().SetColor(clInfoText);
    TControl::SetVisible(false);
}

void THintWindow::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // The base styles are replaced, not extended: a borderless-caption, topmost popup that never
    // takes activation and has no owner. CS_SAVEBITS lets the system restore what the popup
    // covered.
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    params.WndParent = nullptr;
    params.WindowClass.style |= CS_SAVEBITS;
}

// DT_CALCRECT measures the hint wrapped to max_width without drawing it. Padding of 6 and 2 pixels
// leaves room for the text offset used in Paint. Worked example: text measured at 100 by 13 gives
// a 106 by 15 rectangle.
RECT THintWindow::CalcHintRect(int max_width, const String& hint) {
    RECT r{0, 0, max_width, 0};
    Canvas().SetFont(Font());
    Canvas().TextRect(r, hint, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    r.right += 6;
    r.bottom += 2;
    return r;
}

void THintWindow::ActivateHint(const RECT& rect, const String& hint) {
    SetCaption(hint);
    SetBoundsRect(rect);
    // Handle() recreates the window after ReleaseHandle. SetWindowPos shows it topmost without
    // taking focus from the form under the cursor.
    const HWND h = Handle();
    ::SetWindowPos(h, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
    TControl::SetVisible(true);
    Invalidate();
}

void THintWindow::ReleaseHandle() {
    // Destroys the window; the next ActivateHint creates it again.
    TControl::SetVisible(false);
    DestroyHandle();
}

void THintWindow::Paint() {
    // Offset 2,1 sits inside the padding added by CalcHintRect. The clear brush draws the text
    // over the background colour already painted.
    RECT r = ClientRect();
    r.left += 2;
    r.top += 1;
    Canvas().Brush().SetStyle(TBrushStyle::bsClear);
    Canvas().TextRect(r, Caption(), DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// --- TApplication

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
    // Owned components, forms included, are destroyed while the application window still exists;
    // the window is then unbound before it is destroyed, so no message reaches a half-destroyed
    // object.
    DestroyComponents();
    if (FHandle) unbind_window(FHandle.get());
    FHandle.reset();
}

void TApplication::Initialize() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);
    // Without a title, the executable's file name minus its last extension is used. Worked
    // example: "Demo.exe" becomes "Demo"; a name with no dot is kept whole.
    if (FTitle.empty()) {
        const String name = ExtractFileName(executable_path());
        FTitle = name.substr(0, name.find_last_of(u'.'));
    }
    // Creates the hidden application window now rather than on first use.
    Handle();
}

HWND TApplication::Handle() {
    // Created lazily as a zero-size hidden tool window whose messages are bound to WndProc.
    if (!FHandle) {
        register_window_class(L"TApplication");
        FHandle.reset(create_window(WS_EX_TOOLWINDOW, L"TApplication", wide(FTitle), WS_POPUP, 0, 0, 0, 0, nullptr));
        bind_window(FHandle.get(), {this, [this](TMessage& m) { WndProc(m); }});
    }
    return FHandle.get();
}

String TApplication::ExeName() const { return executable_path(); }

void TApplication::HookMainWindow(const void* owner, TWindowHook hook) {
    // Hooks run in the order added; owner is only a key for UnhookMainWindow, which removes every
    // hook with that key.
    FWindowHooks.emplace_back(owner, std::move(hook));
}

void TApplication::UnhookMainWindow(const void* owner) noexcept {
    std::erase_if(FWindowHooks, [&](const auto& h) { return h.first == owner; });
}

void TApplication::WndProc(TMessage& message) {
    // A copy: a hook may unhook itself or others.
    const auto hooks = FWindowHooks;
    for (const auto& hook : hooks) {
        // The first hook that returns true consumes the message; nothing after it runs.
        if (hook.second(message)) return;
    }
    // Closing the application window closes the main form, so its close queries and OnClose apply.
    if (message.Msg == WM_CLOSE) {
        if (FMainForm) FMainForm->Close();
        return;
    }
    message.Result = ::DefWindowProcW(FHandle.get(), message.Msg, message.WParam, message.LParam);
}

void TApplication::SetTitle(const String& value) {
    FTitle = value;
    // Keeps the hidden window's text in step when it exists; otherwise Handle() uses FTitle when
    // it creates the window.
    if (FHandle) ::SetWindowTextW(FHandle.get(), wide(value));
}

// --- Hints

namespace {

// A stopped timer that stops itself before it acts, so that it fires once per start.
std::unique_ptr<TTimer> one_shot_timer(std::function<void()> action) {
    // The lambda stored in the timer holds a raw pointer to that same timer, which lives as long
    // as its lambda.
    auto timer = std::make_unique<TTimer>(nullptr);
    timer->SetEnabled(false);
    timer->OnTimer = [self = timer.get(), action = std::move(action)](TObject*) {
        // Stopping before the action lets the action start the timer again.
        self->SetEnabled(false);
        action();
    };
    return timer;
}

void start_one_shot(TTimer& timer, int interval) {
    // Disabling before enabling restarts the countdown from zero. An interval of 0 or less is
    // raised to 1.
    timer.SetEnabled(false);
    timer.SetInterval(static_cast<unsigned>(std::max(interval, 1)));
    timer.SetEnabled(true);
}

} // namespace

void TApplication::SetShowHint(bool value) {
    FShowHint = value;
    // Turning hints off also removes a hint on screen and stops pending timers.
    if (!value) CancelHint();
}

// Stops both timers, removes a shown hint and forgets the control, so the next mouse move starts
// over.
void TApplication::CancelHint() {
    if (FShowHintTimer) FShowHintTimer->SetEnabled(false);
    if (FHideHintTimer) FHideHintTimer->SetEnabled(false);
    if (FHintShown && FHintWindow) FHintWindow->ReleaseHandle();
    FHintShown = false;
    FHintControl = nullptr;
}

// Only the pending show timer is stopped; a hint already on screen is not removed here.
void TApplication::forget_control(const TControl* control) noexcept {
    if (control != FHintControl) return;
    if (FShowHintTimer) FShowHintTimer->SetEnabled(false);
    FHintControl = nullptr;
}

void TApplication::hint_mouse_move(TControl* control, POINT screen_pos) {
    // Nothing changes while the cursor stays on the same control and either the hint is still
    // pending or the cursor is still inside FHintRect. Anything else cancels the current hint and,
    // for a control that wants hints, starts the pause again.
    if (control == FHintControl && (!FHintShown || ::PtInRect(&FHintRect, screen_pos))) return;
    CancelHint();
    if (!FShowHint || !control || !control->ShowHint()) return;
    FHintControl = control;
    if (!FShowHintTimer) FShowHintTimer = one_shot_timer([this] { activate_hint(); });
    start_one_shot(*FShowHintTimer, FHintPause);
}

// Runs when the show timer fires. Nothing happens if the control was forgotten in the meantime.
void TApplication::activate_hint() {
    TControl* control = FHintControl;
    if (!control) return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    THintInfo info;
    info.HintControl = control;
    info.CursorPos = control->ScreenToClient(cursor);
    info.CursorRect = control->ClientRect();
    // The hint sits below the cursor: half the cursor height plus 4 pixels.
    info.HintPos = POINT{cursor.x, cursor.y + ::GetSystemMetrics(SM_CYCURSOR) / 2 + 4};
    info.HintMaxWidth = Screen ? Screen->Width() : 1024;
    info.HintStr = control->Hint();
    info.HideTimeout = FHintHidePause;
    // CM_HINTSHOW lets the control edit any field of info or cancel with a non-zero result; an
    // empty hint text also cancels.
    if (control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) != 0 || info.HintStr.empty()) return;
    // The application owns the hint window, so Notification clears FHintWindow if it is destroyed.
    if (!FHintWindow) FHintWindow = new THintWindow(this);
    RECT r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr);
    ::OffsetRect(&r, info.HintPos.x, info.HintPos.y);
    FHintWindow->ActivateHint(r, info.HintStr);
    FHintShown = true;
    // FHintRect is the cursor rectangle from info in screen coordinates; hint_mouse_move keeps the
    // hint up while the cursor stays inside it.
    const POINT top_left = control->ClientToScreen(POINT{info.CursorRect.left, info.CursorRect.top});
    FHintRect = RECT{top_left.x, top_left.y, top_left.x + info.CursorRect.right - info.CursorRect.left,
                     top_left.y + info.CursorRect.bottom - info.CursorRect.top};
    // A timeout of 0 or less leaves the hint up until the mouse moves elsewhere.
    if (info.HideTimeout > 0) {
        if (!FHideHintTimer) FHideHintTimer = one_shot_timer([this] { CancelHint(); });
        start_one_shot(*FHideHintTimer, info.HideTimeout);
    }
}

void TApplication::Notification(TComponent* component, TOperation operation) {
    // Clears pointers to a destroyed main form or hint window.
    if (operation == TOperation::opRemove && component == FMainForm) FMainForm = nullptr;
    if (operation == TOperation::opRemove && component == FHintWindow) FHintWindow = nullptr;
    TComponent::Notification(component, operation);
}

void TApplication::add_events(TApplicationEvents* events) { FEvents.push_back(events); }
void TApplication::remove_events(TApplicationEvents* events) noexcept {
    FEvents.erase(std::remove(FEvents.begin(), FEvents.end(), events), FEvents.end());
}

bool TApplication::IsKeyMsg(MSG& msg) {
    // Only key-down, system key-down and system character messages can be dialog keys.
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN && msg.message != WM_SYSCHAR) return false;
    // System controls on a form (an edit line of a dialog) count as the framework control they sit on.
    TWinControl* target = nullptr;
    // Walks up the parent chain from the message window to the nearest window that has a framework
    // control.
    for (HWND h = msg.hwnd; h && !target; h = ::GetParent(h)) target = FindControl(h);
    if (!target) return false;
    TCustomForm* form = GetParentForm(target);
    if (!form) return false;
    // Alt+character goes to the form as CM_DIALOGCHAR; a non-zero result means the form used it.
    if (msg.message == WM_SYSCHAR) return form->Perform(CM_DIALOGCHAR, msg.wParam, msg.lParam) != 0;
    switch (msg.wParam) {
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_EXECUTE:
    case VK_CANCEL: break;
    default: return false;
    }
    // The focused window may keep a key through WM_GETDLGCODE. Worked example: a control answering
    // DLGC_WANTALLKEYS keeps Return, and one answering DLGC_WANTARROWS keeps the arrows. The
    // framework control gets a second chance through CM_WANTSPECIALKEY.
    const LRESULT code = ::SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    const bool arrows = msg.wParam >= VK_LEFT && msg.wParam <= VK_DOWN;
    if ((code & DLGC_WANTALLKEYS) || (arrows && (code & DLGC_WANTARROWS)) ||
        (msg.wParam == VK_TAB && (code & DLGC_WANTTAB)))
        return false;
    if (target->Perform(CM_WANTSPECIALKEY, msg.wParam, msg.lParam) != 0) return false;
    // Returning true means the key was consumed as a dialog key and must not be translated or
    // dispatched.
    return form->Perform(CM_DIALOGKEY, msg.wParam, msg.lParam) != 0;
}

bool TApplication::ProcessMessage(MSG& msg) {
    // WM_QUIT only marks the application terminated.
    if (msg.message == WM_QUIT) {
        FTerminated = true;
        return true;
    }
    bool handled = false;
    // The application's own OnMessage runs first, then each TApplicationEvents in registration
    // order until one sets handled.
    if (OnMessage) OnMessage(msg, handled);
    for (size_t i = 0; i < FEvents.size() && !handled; ++i)
        if (FEvents[i]->OnMessage) FEvents[i]->OnMessage(msg, handled);
    if (handled || IsKeyMsg(msg)) return true;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    return true;
}

void TApplication::ProcessMessages() {
    MSG msg{};
    // Empties the queue. Each message is guarded, so an exception goes to the handler and the loop
    // carries on. It stops after WM_QUIT and leaves later messages queued.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        guard_callback([&] { ProcessMessage(msg); });
        if (msg.message == WM_QUIT) break;
    }
}

void TApplication::HandleMessage() {
    MSG msg{};
    // Handles at most one message. With an empty queue, WaitMessage blocks until new input
    // arrives.
    if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        guard_callback([&] { ProcessMessage(msg); });
        return;
    }
    ::WaitMessage();
}

void TApplication::Run() {
    // The main form is shown only when FShowMainForm is set.
    if (FMainForm && FShowMainForm) FMainForm->Show();
    while (!FTerminated) HandleMessage();
}

void TApplication::Terminate() {
    // Besides the flag, the quit message wakes a loop blocked in WaitMessage.
    FTerminated = true;
    ::PostQuitMessage(0);
}

void TApplication::Minimize() {
    if (FMainForm) FMainForm->SetWindowState(TWindowState::wsMinimized);
}

void TApplication::Restore() {
    if (FMainForm) FMainForm->SetWindowState(TWindowState::wsNormal);
}

int TApplication::MessageBox(const String& text, const String& caption, UINT flags) {
    // The active window owns the box when there is one, otherwise the hidden application window;
    // an empty caption means the application title.
    HWND owner = ::GetActiveWindow();
    if (!owner) owner = Handle();
    const String& title = caption.empty() ? FTitle : caption;
    return ::MessageBoxW(owner, wide(text), wide(title), flags);
}

void TApplication::HandleException(TObject* sender, const std::exception_ptr& e) {
    // Exactly one handler gets the exception: the application's OnException, otherwise the first
    // TApplicationEvents with one, otherwise the error box.
    if (OnException) {
        OnException(sender, e);
        return;
    }
    for (TApplicationEvents* events : FEvents)
        if (events->OnException) {
            events->OnException(sender, e);
            return;
        }
    ShowException(e);
}

void TApplication::ShowException(const std::exception_ptr& e) {
    // A failure while reporting stays silent: the handler must not raise in its turn.
    guard_callback([&] { MessageBox(innermost_message(e), FTitle, MB_OK | MB_ICONERROR); });
}

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner) {
    // Registers with the current Application; one made without an Application never receives
    // events.
    if (Application) Application->add_events(this);
}

TApplicationEvents::~TApplicationEvents() {
    if (Application) Application->remove_events(this);
}

const property_table& TApplicationEvents::PublishedProperties() const {
    static const property_table table = property_table::of<TApplicationEvents>(TComponent::PublishedProperties())
        .event(u"OnMessage", &TApplicationEvents::OnMessage)
        .event(u"OnException", &TApplicationEvents::OnException);
    return table;
}

// --- TScreen

TScreen::TScreen(TComponent* owner) : TComponent(owner) {
    // Keeps the field's initial value when no screen DC can be obtained.
    if (const window_dc screen; screen) FPixelsPerInch = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
}

TScreen::~TScreen() {
    // Before the owned cursors are destroyed, one still on screen is replaced with the arrow.
    for (const auto& own : FCursors)
        if (::GetCursor() == own.second.get()) ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}

TWinControl* TScreen::ActiveControl() const { return FActiveForm ? FActiveForm->ActiveControl() : nullptr; }

void TScreen::add_form(TCustomForm* form) { FForms.push_back(form); }

void TScreen::remove_form(TCustomForm* form) noexcept {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
    if (FActiveForm == form) FActiveForm = nullptr;
}

void TScreen::SetCursors(TCursor index, HCURSOR cursor) {
    const auto old = FCursors.find(index);
    // The system refuses to destroy the cursor it shows: put the replacement up first.
    if (old != FCursors.end() && ::GetCursor() == old->second.get())
        ::SetCursor(cursor ? cursor : ::LoadCursorW(nullptr, IDC_ARROW));
    // A null cursor removes the custom cursor for that index, which falls back to the system
    // cursor.
    if (cursor)
        FCursors[index].reset(cursor);
    else if (old != FCursors.end())
        FCursors.erase(old);
    // The current cursor is refreshed when its index changed; crDefault shows crArrow, so
    // replacing crArrow refreshes it as well.
    if (index == FCursor || (FCursor == crDefault && index == crArrow)) SetCursor(FCursor);
}

void TScreen::SetCursor(TCursor value) {
    FCursor = value;
    ::SetCursor(Cursors(value == crDefault ? crArrow : value));
}

// A custom cursor wins; otherwise the matching system cursor is loaded, and any other index gets
// the arrow.
HCURSOR TScreen::Cursors(TCursor index) const {
    if (const auto own = FCursors.find(index); own != FCursors.end()) return own->second.get();
    const wchar_t* id = IDC_ARROW;
    switch (index) {
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE: id = IDC_SIZEWE; break;
    case crHourGlass: id = IDC_WAIT; break;
    case crNo: id = IDC_NO; break;
    case crHandPoint: id = IDC_HAND; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    default: break;
    }
    return ::LoadCursorW(nullptr, id);
}

int TScreen::Width() const { return ::GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return ::GetSystemMetrics(SM_CYSCREEN); }

RECT TScreen::WorkAreaRect() const {
    RECT r{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

namespace {
// Failures of GetMonitorInfoW are not checked; the zeroed fields remain.
TMonitor monitor_of(HMONITOR h) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(h, &info);
    return TMonitor{h, info.rcMonitor, info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0};
}

struct monitor_list {
    std::vector<TMonitor> monitors;
    std::exception_ptr error;
};

BOOL CALLBACK collect_monitor(HMONITOR h, HDC, LPRECT, LPARAM data) noexcept {
    auto* list = reinterpret_cast<monitor_list*>(data);
    // On an exception, FALSE stops the enumeration and Monitors rethrows afterwards.
    return guard_callback(list->error, FALSE, [&] {
        list->monitors.push_back(monitor_of(h));
        return TRUE;
    });
}
} // namespace

std::vector<TMonitor> TScreen::Monitors() const {
    monitor_list list;
    ::EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&list));
    rethrow_pending(list.error);
    // MonitorNum is the position in the enumeration order.
    for (size_t i = 0; i < list.monitors.size(); ++i) list.monitors[i].MonitorNum = static_cast<int>(i);
    return std::move(list.monitors);
}

TMonitor TScreen::MonitorFromWindow(HWND handle) const {
    // A window off every monitor maps to the nearest one. Its number comes from matching handles
    // against a fresh Monitors() list.
    TMonitor monitor = monitor_of(::MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST));
    const std::vector<TMonitor> all = Monitors();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].Handle == monitor.Handle) monitor.MonitorNum = static_cast<int>(i);
    return monitor;
}

POINT TMouse::CursorPos() const {
    POINT p{};
    ::GetCursorPos(&p);
    return p;
}

void TMouse::SetCursorPos(POINT value) { ::SetCursorPos(value.x, value.y); }

// --- Start-up

namespace {

// The names component text uses for colours and cursors, and the classes it may create.
void register_names() {
    // Pairs a numeric value with the identifier used for it in component text.
    struct named {
        std::int64_t value;
        const char16_t* name;
    };
    static constexpr named colours[] = {
        {clBlack, u"clBlack"}, {clRed, u"clRed"}, {clOlive, u"clOlive"}, {clGray, u"clGray"},
        {clSilver, u"clSilver"}, {clWhite, u"clWhite"}, {clNone, u"clNone"}, {clDefault, u"clDefault"},
        {clMenu, u"clMenu"}, {clWindow, u"clWindow"}, {clMenuText, u"clMenuText"}, {clWindowText, u"clWindowText"},
        {clHighlight, u"clHighlight"}, {clHighlightText, u"clHighlightText"}, {clBtnFace, u"clBtnFace"},
        {clGrayText, u"clGrayText"}, {clBtnText, u"clBtnText"}, {clInfoText, u"clInfoText"}, {clInfoBk, u"clInfoBk"},
        {clGradientActiveCaption, u"clGradientActiveCaption"}};
    static constexpr named cursors[] = {
        {crDefault, u"crDefault"}, {crArrow, u"crArrow"}, {crCross, u"crCross"}, {crIBeam, u"crIBeam"},
        {crSizeNESW, u"crSizeNESW"}, {crSizeNS, u"crSizeNS"}, {crSizeNWSE, u"crSizeNWSE"}, {crSizeWE, u"crSizeWE"},
        {crHourGlass, u"crHourGlass"}, {crNo, u"crNo"}, {crHandPoint, u"crHandPoint"}, {crSizeAll, u"crSizeAll"}};
    // Component text can then name these colours and cursors by identifier; the classes registered
    // below can be created from component text.
    for (const named& c : colours) color_idents().add(c.value, c.name);
    for (const named& c : cursors) cursor_idents().add(c.value, c.name);
    register_class<TTimer>();
    register_class<TImageList>();
    register_class<TMainMenu>();
    register_class<TPopupMenu>();
    register_class<TMenuItem>();
    register_class<TApplicationEvents>();
    register_class<TDataModule>();
}

} // namespace

void forms_startup() {
    forms_state& s = state();
    // The names are registered once per process, so start-up can run again after shutdown.
    if (!s.names_registered) {
        register_names();
        s.names_registered = true;
    }
    // Controls and threads start before the singletons exist. Screen is created before
    // Application, so forms the application creates already find the screen.
    controls_startup();
    threads_startup();
    s.mouse = std::make_unique<TMouse>();
    s.screen = std::make_unique<TScreen>(nullptr);
    s.application = std::make_unique<TApplication>(nullptr);
    Mouse = s.mouse.get();
    Screen = s.screen.get();
    Application = s.application.get();
    s.previous_handler = get_exception_handler();
    // From here on, exceptions caught at callback edges go to Application->HandleException.
    set_exception_handler(application_exception_handler);
}

void forms_shutdown() {
    forms_state& s = state();
    // Calls still queued for the GUI thread run while the application is there.
    threads_shutdown();
    // The previous handler is restored before the application goes, so an exception raised while
    // it is destroyed is not routed to it.
    set_exception_handler(s.previous_handler);
    // Forms owned by the application go with it; they still find the screen while they close.
    s.application.reset();
    Application = nullptr;
    s.screen.reset();
    Screen = nullptr;
    s.mouse.reset();
    Mouse = nullptr;
    // The controls layer stops last, after every form and singleton is gone.
    controls_shutdown();
}

} // namespace kq
