/*
 * Skins a form by hooking its window procedure. HookWndProc sends each message the skin handles to
 * its own handler and passes every other message on to the form. The frame metrics FFramWidth,
 * FTitleHeight and FHitTestWidth drive the client inset, the hit tests, the maximised size and the
 * window region. PaintNC and PaintClientBackground draw from cached TBitmap32 backgrounds, which
 * build_background prepares for the colour or the picture style. Settings arrive through
 * ApplySkinRes and the setters, and reach the screen through ApplyChange, which holds off while
 * FChangeCount or FDoChanging is set. FFormState tracks minimising and restoring, the title-bar
 * controls in FNCCtrlList get paints and clicks, and an optional image border follows the form.
 */
#include "skin/uSkinForm.h"

#include "framework/Graphics.h"
#include "framework/Messages.h"
#include "framework/Properties.h"
#include "framework/Regions.h"
#include "graphics/Raster.h"
#include "skin/SkinMessages.h"
#include "skin/uBitmapHelper.h"
#include "skin/uSkComm.h"
#include "skin/uSkFormBorder.h"
#include "skin/uSkRasterLib.h"
#include "skin/uSkinCtrls.h"
#include "skin/uSkinHelper.h"
#include "skin/uSkinMainMenu.h"
#include "skin/uSkinMenu.h"
#include "skin/uSkinNCButton.h"
#include "skin/uSkinRes.h"
#include "skin/uSkinResManager.h"

#include <windowsx.h>

#include <algorithm>
#include <optional>

namespace kq {

// Only the two taskbar flags are copied, and only from another TSkinFormOptions; any other source
// goes to TPersistent::Assign.
void TSkinFormOptions::Assign(const TPersistent* Source) {
    if (const auto* o = dynamic_cast<const TSkinFormOptions*>(Source)) {
        FMinimizeToTaskbar = o->FMinimizeToTaskbar;
        FHideInTaskbar = o->FHideInTaskbar;
        return;
    }
    TPersistent::Assign(Source);
}

// The five bitmaps are made before anything else can paint. Registering with the form helper,
// saving the form's state and hooking the application window only happen for a destination form at
// run time.
TSkinForm::TSkinForm(TComponent* AOwner)
    : TSkHookWindowProc(AOwner), FColorBgBitmap(std::make_unique<TBitmap32>()),
      FColorBkGraphic(std::make_unique<TBitmap32>()), FPictureBgBitmap(std::make_unique<TBitmap32>()),
      FPictureBkGraphic(std::make_unique<TBitmap32>()), FTitleBitmap(std::make_unique<TBitmap32>()) {
    // Created before any message or setter can reach the main menu wrapper, which the rest of the
    // class dereferences without a check.
    FMainMenu = std::make_unique<TSkinMainMenu>(this);
    if (FDestForm)
        FormSkinHelper()->Add(FDestForm, this);
    if (designing() || !FDestForm)
        return;
    // HandleNCDblClick reads these saved icons, not the form's current ones, to decide whether a
    // title double click may maximise.
    FOldBorderIcons = FDestForm->BorderIcons();
    // A form created maximised makes HandleGetMinMaxInfo give a work area one pixel short, until
    // handle_showing_changed resets FOldWS to normal.
    FOldWS = FDestForm->WindowState();
    // Until this is set, HookWndProc passes every message on unchanged and AppMainWindowHook
    // ignores system commands.
    FActive = true;
    if (Application)
        Application->HookMainWindow(this, [this](TMessage& m) { return AppMainWindowHook(m); });
}

TSkinForm::~TSkinForm() {
    // Unhooked first, so the application window's messages stop reaching a half-destroyed object.
    if (Application)
        Application->UnhookMainWindow(this);
    if (FDestForm) {
        FormSkinHelper()->Remove(FDestForm);
        // Stopped so no WM_TIMER tick reaches a handler after the object is gone.
        FNCRepaintTimer.stop();
        FStartFlashTimer.stop();
        FNextMenuTimer.stop();
    }
    // The wrapper goes before the controls are detached; its title-bar items are among them.
    FMainMenu.reset();
    // The controls are only detached here, not deleted; each of them stops pointing at this
    // object.
    for (TSkinNCCtrlBase* c : FNCCtrlList) c->SetParentObject(nullptr);
    if (FImageBorder) {
        FImageBorder->forget_nc_ctrl_list(&FNCCtrlList);
        FImageBorder->RemoveFreeNotification(this);
    }
}

// The old border forgets the control list and the free notification before the pointer changes, so
// a later free of that border does not call back here. A new border is shown at once only for a
// visible form at run time; otherwise handle_showing_changed shows it.
void TSkinForm::SetImageBorder(TSkFormLayerBorder* Value) {
    if (FImageBorder == Value)
        return;
    if (FImageBorder) {
        FImageBorder->forget_nc_ctrl_list(&FNCCtrlList);
        FImageBorder->RemoveFreeNotification(this);
    }
    FImageBorder = Value;
    if (!FImageBorder)
        return;
    FImageBorder->FreeNotification(this);
    if (!designing() && FDestForm && FDestForm->Visible()) {
        FImageBorder->InitFrame(FDestForm);
        FImageBorder->CheckFormAlpha(false);
        FImageBorder->ShowWithForm(&FNCCtrlList);
    }
}

// FNCBkColor also gets the raw colour, so a title without a gradient shows it until
// BuildColorBackground replaces it with the shifted one.
void TSkinForm::SetTitlerColor(TColor Value) {
    if (FTitlerColor == Value)
        return;
    FTitlerColor = Value;
    FNCBkColor = Value;
}

// Negative widths are ignored. A width of 0 also turns FFlatFrame on, and a later non-zero width
// does not turn it off again.
void TSkinForm::SetFramWidth(std::int32_t Value) {
    if (Value < 0 || Value == FFramWidth)
        return;
    FFramWidth = Value;
    if (Value == 0)
        FFlatFrame = true;
}

// The default settings object follows the new name at once; the picture itself is built later by
// build_background.
void TSkinForm::SetCustomPicture(const TSkResID& Value) {
    if (FCustomPicture == Value)
        return;
    FCustomPicture = Value;
    CustomPictureChanged();
}

// No equality check: giving the same component again re-applies its values, and giving null stores
// it without applying anything.
void TSkinForm::SetSkinRes(TSkinRes* Value) {
    FSkinRes = Value;
    if (Value)
        Value->FreeNotification(this);
    ApplySkinRes();
}

// Copies the given menu's settings into the owned wrapper; Value itself is not kept.
void TSkinForm::SetMainMenu(const TSkinMainMenu& Value) { FMainMenu->Assign(&Value); }

// Each reference to a component being freed is cleared, so no later paint or message touches freed
// memory; then the base class sees the notification too.
void TSkinForm::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == TOperation::opRemove) {
        if (AComponent == FImageBorder)
            FImageBorder = nullptr;
        if (AComponent == FSkinRes)
            FSkinRes = nullptr;
        if (FMainMenu && AComponent == FMainMenu->MainMenu())
            FMainMenu->SetMainMenu(nullptr);
        if (FMainMenu && AComponent == FMainMenu->MenuSkin())
            FMainMenu->SetMenuSkin(nullptr);
    }
    TSkHookWindowProc::Notification(AComponent, Operation);
}

// Does nothing when there is no default settings object.
void TSkinForm::CustomPictureChanged() {
    if (TSkFormSkinRes* defaults = default_skin_res())
        defaults->SetCustomPicture(FCustomPicture);
}

// Pushes six of the form's values into the default settings object, inside one
// BeginUpdate/EndUpdate pair. The scope_exit ends the update even when a setter throws; the
// gradient height is not among the values.
void TSkinForm::SyncDefaultSkinRes() {
    TSkFormSkinRes* defaults = default_skin_res();
    if (!defaults)
        return;
    defaults->BeginUpdate();
    auto end = scope_exit([defaults] { defaults->EndUpdate(); });
    defaults->SetColor(FColor);
    defaults->SetCustomPicture(FCustomPicture);
    defaults->SetFramWidth(FFramWidth);
    defaults->SetHitTestWidth(FHitTestWidth);
    defaults->SetStyle(FStyle);
    defaults->SetTitlerColor(FTitlerColor);
}

// Only a skin form given a settings component takes its values; the main menu is detached meanwhile.
void TSkinForm::ApplySkinRes() {
    if (!FSkinRes || designing())
        return;
    // The style is set before build_background, which chooses colour or picture by FStyle; the
    // colours are set before it too, since the build shifts them.
    const TSkFormSkinRes& settings = FSkinRes->Form();
    FColor = settings.Color();
    SetCustomPicture(settings.CustomPicture());
    FGradientHeight = settings.GradientHeight();
    FStyle = settings.Style();
    SetTitlerColor(settings.TitlerColor());
    build_background();
    // The defaults are synced here even though ApplyChange may sync them again; ApplyChange skips
    // that for tag_keeps_default_settings.
    SyncDefaultSkinRes();
    // The scope_exit re-attaches the same menu even if ApplyChange throws.
    TMainMenu* menu = FMainMenu->MainMenu();
    FMainMenu->SetMainMenu(nullptr);
    auto attach = scope_exit([this, menu] { FMainMenu->SetMainMenu(menu); });
    ApplyChange();
}

// Null for any style other than the two, and skin_form_background reports false then.
TBitmap32* TSkinForm::BackgroundPicture() const {
    if (FStyle == ssColor)
        return FColorBkGraphic.get();
    if (FStyle == ssPicture)
        return FPictureBkGraphic.get();
    return nullptr;
}

// The change is applied only when the count reaches zero again; ApplyChange itself also refuses
// while the count is above zero.
void TSkinForm::EndChange() {
    --FChangeCount;
    if (FChangeCount == 0)
        ApplyChange();
}

// Perform goes through the hook at once, to on_update_nc; without a window handle nothing happens.
void TSkinForm::InvalidateNC() {
    if (FDestForm && FDestForm->HandleAllocated())
        FDestForm->Perform(WM_VK_UPDATENC, 0, 0);
}

// The hook answers with build_background followed by ApplyChange.
void TSkinForm::RefreshSkin() {
    if (FDestForm && FDestForm->HandleAllocated())
        FDestForm->Perform(WM_VK_REFRESHSKIN, 0, 0);
}

// Removes every occurrence of the control, not only the first, and frees nothing.
void TSkinForm::forget(TSkinNCCtrlBase* Control) noexcept {
    FNCCtrlList.erase(std::remove(FNCCtrlList.begin(), FNCCtrlList.end(), Control), FNCCtrlList.end());
}

// Only these two border styles get the eight resize zones in HandleNCHitTest.
bool TSkinForm::sizeable() const {
    const TFormBorderStyle b = FDestForm->BorderStyle();
    return b == TFormBorderStyle::bsSizeable || b == TFormBorderStyle::bsSizeToolWin;
}

// LParam holds screen coordinates; the signed GET_*_LPARAM macros keep negative coordinates on
// monitors left of or above the primary one. Example: window at (100, 50) and cursor at (130, 60)
// gives (30, 10).
TPoint TSkinForm::window_point(LPARAM LParam) const {
    RECT w{};
    ::GetWindowRect(FDestForm->Handle(), &w);
    const TRect window = to_TRect(w);
    return {GET_X_LPARAM(LParam) - window.Left, GET_Y_LPARAM(LParam) - window.Top};
}

// --- Messages

// One function per message the skin form handles, below; every other message goes on to the form.
void TSkinForm::HookWndProc(TMessage& Message) {
    // An inactive skin, at design time or without a form, leaves the form exactly as it was.
    if (!FActive) {
        pass_on(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_SIZE: on_size(Message); return;
    case WM_PAINT: on_paint(Message); return;
    case WM_ERASEBKGND: on_erase_background(Message); return;
    case WM_SETCURSOR: on_set_cursor(Message); return;
    case WM_WINDOWPOSCHANGING: handle_window_pos_changing(Message); return;
    case WM_WINDOWPOSCHANGED: handle_window_pos_changed(Message); return;
    // Adjusted before passing on, so the form's own handling sees the skinned limits.
    case WM_GETMINMAXINFO:
        HandleGetMinMaxInfo(Message);
        pass_on(Message);
        return;
    case WM_NCCALCSIZE:
        // Each of these three handlers returns false when the system should handle the message
        // instead, for example for a form with no border.
        if (!HandleNCCalcSize(Message))
            pass_on(Message);
        return;
    case WM_NCHITTEST:
        if (!HandleNCHitTest(Message))
            pass_on(Message);
        return;
    case WM_NCPAINT: HandleNCPaint(Message); return;
    // Answered without passing on, so the system never draws its own active or inactive caption
    // over the skinned one.
    case WM_NCACTIVATE: Message.Result = 1; return;
    case WM_NCMOUSEMOVE:
        // The form handles the move first; the title-bar controls then update their hover states.
        pass_on(Message);
        DispatchNCMouseMove();
        return;
    case WM_NCLBUTTONDOWN: on_nc_left_button_down(Message); return;
    case WM_NCLBUTTONUP:
        if (!DispatchNCButton(false))
            pass_on(Message);
        return;
    case WM_NCLBUTTONDBLCLK: HandleNCDblClick(Message); return;
    case WM_SYSCOMMAND: handle_sys_command(Message); return;
    case WM_TIMER: on_timer(Message); return;
    case WM_VK_UPDATENC: on_update_nc(Message); return;
    case WM_VK_REFRESHSKIN:
        build_background();
        ApplyChange();
        return;
    case WM_VK_APPLYSKINRES: ApplySkinRes(); return;
    case WM_VK_MENUCLOSED: handle_menu_closed(); return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        if (!HandleMenuAccel(Message))
            pass_on(Message);
        return;
    // WParam carries the control's pointer; add_nc_control checks it before use.
    case WM_VK_ADDNCCONTROL: add_nc_control(reinterpret_cast<TSkinNCCtrlBase*>(Message.WParam)); return;
    case WM_VK_REMOVENCCONTROL: RemoveNCControl(reinterpret_cast<TSkinNCCtrlBase*>(Message.WParam)); return;
    case CM_SHOWINGCHANGED: handle_showing_changed(Message); return;
    case CM_VISIBLECHANGED: on_visible_changed(Message); return;
    default: pass_on(Message); return;
    }
}

// Null until the form has a window, so callers must check it before starting timers or comparing
// handles.
HWND TSkinForm::form_window() const { return FDestForm->HandleAllocated() ? FDestForm->Handle() : nullptr; }

// The form resizes first; a minimised form needs neither region nor frame work.
void TSkinForm::on_size(TMessage& Message) {
    pass_on(Message);
    if (Message.WParam == SIZE_MINIMIZED)
        return;
    // A restore by the program (ShowWindow, WindowState) comes by no command: without this the form
    // would stay see-through.
    if (FFormState & state_minimized)
        DoRestore();
    // A 50 ms timer, which nc_repaint_due answers with one WM_NCPAINT.
    if (const HWND window = form_window())
        FNCRepaintTimer.start(window, 50);
    if (FImageBorder)
        FImageBorder->SetBoundsWithForm();
    // A new size means a new region key, so the shape is made again.
    UpdateWindowRegion();
    // A stretched picture depends on the window's size, so the whole client area must be painted
    // again.
    if (FStyle == ssPicture && FFillStyle == mfsStretch)
        FDestForm->Invalidate();
}

void TSkinForm::on_paint(TMessage& Message) {
    // The background goes first, so that what the form paints itself stays on top of it.
    if (FDestForm->Showing())
        PaintClientBackground();
    pass_on(Message);
}

void TSkinForm::on_erase_background(TMessage& Message) {
    // Always answered as erased, so the system never paints its own background under the skin; the
    // skin paints only when FEraseBackGround is set and a DC came with the message.
    Message.Result = 1;
    if (FEraseBackGround && Message.WParam)
        EraseClientBackground(reinterpret_cast<HDC>(Message.WParam));
}

void TSkinForm::on_set_cursor(TMessage& Message) {
    // When the cursor is over the form's own window and NCButtonCursorSet is set, the result 1
    // stops the default handler from resetting the cursor a title-bar control chose.
    if (reinterpret_cast<HWND>(Message.WParam) == form_window() && NCButtonCursorSet) {
        Message.Result = 1;
        return;
    }
    pass_on(Message);
}

void TSkinForm::on_nc_left_button_down(TMessage& Message) {
    // A press on a title-bar control is taken by it; any other press goes to the system, which
    // runs a title drag or resize before returning.
    if (!DispatchNCButton(true))
        pass_on(Message);
    // A drag by the title bar has ended here.
    if (FImageBorder)
        FImageBorder->MoveWithForm(FDestForm->Left(), FDestForm->Top());
}

void TSkinForm::on_timer(TMessage& Message) {
    // Each of the three timers is tried in turn, and the first that takes the tick handles it; a
    // tick none of them takes goes on to the form.
    if (FNCRepaintTimer.take_tick(Message.WParam))
        nc_repaint_due();
    else if (FStartFlashTimer.take_tick(Message.WParam))
        start_flash_due();
    else if (FNextMenuTimer.take_tick(Message.WParam))
        next_menu_due();
    else
        pass_on(Message);
}

// The frame is painted once the sizes have settled, not for every step of a resize.
void TSkinForm::nc_repaint_due() { ::SendMessageW(form_window(), WM_NCPAINT, 0, 0); }

// The first show's fade-in ends: the border appears and the form's own alpha values come back.
void TSkinForm::start_flash_due() {
    if (FImageBorder) {
        FImageBorder->CheckFormAlpha(false);
        FImageBorder->ShowWithForm(&FNCCtrlList);
    }
    if (FFixedStartFlash) {
        FDestForm->SetAlphaBlendValue(FOldAlphaBlendValue);
        FDestForm->SetAlphaBlend(FOldAlphaBlend);
    }
    // One pixel taller gives back the pixel HandleGetMinMaxInfo took from a form created
    // maximised.
    if (FDestForm->WindowState() == TWindowState::wsMaximized)
        FDestForm->SetHeight(FDestForm->Height() + 1);
}

// A closed title-bar menu hands over to the next one the mouse went to.
void TSkinForm::next_menu_due() {
    // NextFocusMenu is the item the mouse moved to while a menu was open. A click count of 1 opens
    // its popup instead of only pressing the button.
    if (TSkinNCMenuItem* next = FMainMenu->NextFocusMenu) {
        next->FClickCount = 1;
        next->Click();
    }
}

void TSkinForm::on_update_nc(TMessage& Message) {
    if (FDestForm->Showing())
        HandleNCPaint(Message);
    // An opaque border's top edge hosts the title-bar controls.
    if (FImageBorder && !FImageBorder->Transparent() && FImageBorder->TopBorder())
        FImageBorder->TopBorder()->Perform(WM_VK_UPDATENC, Message.WParam, Message.LParam);
}

void TSkinForm::on_visible_changed(TMessage& Message) {
    pass_on(Message);
    if (!FImageBorder)
        return;
    if (FDestForm->Visible())
        FImageBorder->Restoring();
    else
        FImageBorder->Minimizing();
}

// The control's pointer came through a posted message: it counts only while it is still one of the
// form's components (a control freed before the message arrived is not appended).
void TSkinForm::add_nc_control(TSkinNCCtrlBase* Control) {
    // Linear search over the form's components; the loop ends at the first match.
    bool known = false;
    for (int i = 0; i < FDestForm->ComponentCount() && !known; ++i) known = FDestForm->Components(i) == Control;
    // An unknown pointer or an already hooked control is ignored, so no control enters the list
    // twice through this path.
    if (!known || Control->Hooked())
        return;
    FNCCtrlList.push_back(Control);
    Control->SetParentObject(this);
    Control->SetHooked(true);
    // The title bar is repainted with the new control at once.
    if (FDestForm->HandleAllocated())
        FDestForm->Perform(WM_VK_UPDATENC, 0, 0);
}

// Takes the last occurrence from the list and deletes the control. A pointer not in the list is
// neither removed nor deleted.
void TSkinForm::RemoveNCControl(TSkinNCCtrlBase* Control) {
    const auto it = std::find(FNCCtrlList.rbegin(), FNCCtrlList.rend(), Control);
    if (it == FNCCtrlList.rend())
        return;
    // std::next(it).base() is the forward iterator to the element the reverse iterator points at.
    FNCCtrlList.erase(std::next(it).base());
    delete Control;
}

// --- Non-client metrics

bool TSkinForm::HandleNCCalcSize(TMessage& Message) {
    // A form without a border keeps the system's client area.
    if (FDestForm->BorderStyle() == TFormBorderStyle::bsNone)
        return false;
    // With WParam 0 the message is only marked handled, not passed on, and the rectangle is left
    // as it is.
    if (Message.WParam == 0)
        return true;
    // Example: a window rectangle (0, 0, 400, 300) with frame 2 and title 27 becomes the client
    // rectangle (2, 27, 398, 298).
    RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0];
    r.left += FFramWidth;
    r.top += FTitleHeight;
    r.right -= FFramWidth;
    r.bottom -= FFramWidth;
    // Clamped so a window smaller than its frame gets an empty client rectangle, never an inverted
    // one.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    Message.Result = 0;
    return true;
}

// Always handled for a bordered form: the code is worked out here and never left to the system.
bool TSkinForm::HandleNCHitTest(TMessage& Message) {
    if (FDestForm->BorderStyle() == TFormBorderStyle::bsNone)
        return false;
    const TPoint p = window_point(Message.LParam);
    const int w = FDestForm->Width(), h = FDestForm->Height(), e = FHitTestWidth;
    const auto in = [&p](int l, int t, int r, int b) { return PointInRect({l, t, r, b}, p); };
    LRESULT code = HTNOWHERE;
    bool found = false;
    // The resize zones are e pixels wide and apply only to a sizeable window that is not
    // maximised; the first zone containing the point wins. Example: w=400, h=300, e=5 gives
    // HTTOPLEFT at (2, 2), HTTOP at (200, 2) and HTRIGHT at (397, 150).
    if (sizeable() && !::IsZoomed(FDestForm->Handle())) {
        const struct {
            int l, t, r, b;
            LRESULT code;
        } zones[] = {{0, 0, e, e, HTTOPLEFT},         {e, 0, w - e, e, HTTOP},
                     {w - e, 0, w, e, HTTOPRIGHT},    {w - e, e, w, h - e, HTRIGHT},
                     {w - e, h - e, w, h, HTBOTTOMRIGHT}, {e, h - e, w - e, h, HTBOTTOM},
                     {0, h - e, e, h, HTBOTTOMLEFT},  {0, e, e, h - e, HTLEFT}};
        for (const auto& z : zones)
            if (in(z.l, z.t, z.r, z.b)) {
                code = z.code;
                found = true;
                break;
            }
    }
    if (!found) {
        // The title strip spans the window's full width and FTitleHeight rows from its top; the
        // client test uses the client size measured from the window's own origin, and a point in
        // neither stays HTNOWHERE.
        if (in(0, 0, w, FTitleHeight))
            code = HTCAPTION;
        else if (in(0, 0, FDestForm->ClientWidth(), FDestForm->ClientHeight()))
            code = HTCLIENT;
    }
    // Set when a resize zone was hit, so that DispatchNCButton leaves a press there to the system
    // even if a title-bar control lies under it.
    FIgnoreNCHit = found;
    Message.Result = code;
    return true;
}

std::vector<TMonitor> TSkinForm::screen_monitors() const {
    // Without Screen the list is empty, and HandleGetMinMaxInfo falls back to the monitor's own
    // work area.
    return Screen ? Screen->Monitors() : std::vector<TMonitor>{};
}

TMonitor TSkinForm::monitor_of_form() const {
    // Without a handle the null window is passed, and whatever monitor Screen reports for it is
    // used.
    const HWND window = FDestForm->HandleAllocated() ? FDestForm->Handle() : nullptr;
    return Screen ? Screen->MonitorFromWindow(window) : TMonitor{};
}

// The system's own maximised values count a frame the skinned window has not: they are saved once, with
// that frame as an offset, and taken again when the form moves between the primary monitor and another.
void TSkinForm::HandleGetMinMaxInfo(TMessage& Message) {
    if (FDestForm->BorderStyle() == TFormBorderStyle::bsNone)
        return;
    auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
    const TMonitor form_monitor = monitor_of_form();
    const std::vector<TMonitor> monitors = screen_monitors();
    // A monitor number outside the list falls back to the work area of the monitor object itself.
    const bool listed = form_monitor.MonitorNum >= 0 && form_monitor.MonitorNum < static_cast<int>(monitors.size());
    const RECT work = listed ? monitors[static_cast<size_t>(form_monitor.MonitorNum)].WorkareaRect
                             : form_monitor.WorkareaRect;
    // Moving between the primary monitor and another clears the saved values, so the next block
    // takes the system's values again.
    if (form_monitor.Primary != FFormOldMonitorIsPrimary) {
        FFormOldMonitorIsPrimary = form_monitor.Primary;
        FFixedMinMaxInfo = false;
    }
    if (!FFixedMinMaxInfo) {
        FFixedMinMaxInfo = true;
        FOldPtMaxPosition = info->ptMaxPosition;
        FOldPtMaxSize = info->ptMaxSize;
        // The offset is the negated maximised x position. Example: a saved position (-8, -8) and
        // size (1936, 1096) give o=8, position (0, 0) and size (1920, 1080).
        FMinMainInfoOffset = -info->ptMaxPosition.x;
    }
    if (FOldWS == TWindowState::wsMaximized) {
        // Created maximised and not shown yet: a pixel short, which the first show's timer gives back.
        info->ptMaxPosition = {work.left, work.top};
        info->ptMaxSize = {work.right - work.left, work.bottom - work.top - 1};
    } else {
        const int o = FMinMainInfoOffset;
        info->ptMaxPosition = {FOldPtMaxPosition.x + o, FOldPtMaxPosition.y + o};
        info->ptMaxSize = {FOldPtMaxSize.x - 2 * o, FOldPtMaxSize.y - 2 * o};
        // On the primary monitor the height is the work area's, so the maximised form stops at the
        // work area's bottom.
        if (form_monitor.Primary)
            info->ptMaxSize.y = work.bottom - work.top;
    }
    const TSizeConstraints& c = FDestForm->Constraints();
    // Zero constraints mean none. The minimum height then defaults to the title plus 30 for a flat
    // frame or 6 otherwise: title 27 and flat gives 57. The minimum width defaults to 120.
    info->ptMinTrackSize.y = c.MinHeight() ? c.MinHeight() : FTitleHeight + (FFlatFrame ? 30 : 6);
    info->ptMinTrackSize.x = c.MinWidth() ? c.MinWidth() : 120;
    if (c.MaxWidth())
        info->ptMaxTrackSize.x = c.MaxWidth();
    if (c.MaxHeight())
        info->ptMaxTrackSize.y = c.MaxHeight();
    Message.Result = 0;
}

// Made again only when its window, size or shape changed. From inside the non-client paint it is set
// without a redraw (a redraw there loses the client inset; the paint that follows draws the frame anyway).
// The system owns a region it accepted.
void TSkinForm::UpdateWindowRegion(bool Redraw) {
    // FRgnChanging stops calls that come back in from inside the region change; the scope_exit
    // clears it on every way out.
    if (designing() || FRgnChanging || !FDestForm->HandleAllocated())
        return;
    FRgnChanging = true;
    auto done = scope_exit([this] { FRgnChanging = false; });
    const HWND window = FDestForm->Handle();
    const int w = FDestForm->Width(), h = FDestForm->Height();
    // Shape 0 is a rectangle, 1 a fully rounded shape and 2 a rounded top with a square bottom. A
    // key equal to the last one set means nothing needs doing.
    region_key key{window, w, h, 0};
    if (FRoundWindow && !::IsZoomed(window))
        key.shape = FFramWidth > 1 || FFlatFrame ? 1 : 2;
    if (key == FRegionKey)
        return;
    unique_hrgn region;
    if (key.shape == 0) {
        // The regions reach one pixel past the window's right and bottom edges.
        region.reset(::CreateRectRgn(0, 0, w + 1, h + 1));
    } else {
        region.reset(::CreateRoundRectRgn(0, 0, w + 1, h + 1, 4, 4));
        if (key.shape == 2) {
            // OR-ing in the bottom 10 rows squares off the lower corners of the rounded shape.
            const unique_hrgn bottom(::CreateRectRgn(0, h - 10, w + 1, h + 1));
            ::CombineRgn(region.get(), region.get(), bottom.get(), RGN_OR);
        }
    }
    // The region is handed over with the call. On failure the key is not stored, so the next call
    // tries again.
    if (!set_window_region(window, std::move(region), Redraw))
        return;
    FRegionKey = key;
    // Without the redraw a client corner the new region uncovers is painted by no one yet.
    if (!Redraw)
        ::InvalidateRect(window, nullptr, FALSE);
}

// --- Painting

void TSkinForm::HandleNCPaint(TMessage& Message) {
    // The region comes first, without a redraw, so the frame is painted within the window's
    // current shape.
    UpdateWindowRegion(false);
    PaintNC();
    if (FDestForm->HandleAllocated()) {
        const HWND window = FDestForm->Handle();
        const LONG style = ::GetWindowLongW(window, GWL_STYLE);
        // Checked on every paint, so a border style that the framework sets again never lets the
        // system draw a frame.
        if (style & (WS_BORDER | WS_DLGFRAME))
            ::SetWindowLongW(window, GWL_STYLE, style & ~static_cast<LONG>(WS_BORDER | WS_DLGFRAME));
    }
    Message.Result = 0;
}

// Changes the style only when it actually has caption or system-menu bits. SWP_FRAMECHANGED then
// makes the system recompute the frame through WM_NCCALCSIZE.
void TSkinForm::strip_system_caption() {
    const HWND window = FDestForm->Handle();
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    const LONG wanted = style & ~static_cast<LONG>(WS_CAPTION | WS_SYSMENU);
    if (wanted != style) {
        ::SetWindowLongW(window, GWL_STYLE, wanted);
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TSkinForm::PaintNC() {
    // A zero or negative size, or no window, paints nothing.
    if (FDestForm->BorderStyle() == TFormBorderStyle::bsNone || !FDestForm->HandleAllocated())
        return;
    const HWND window = FDestForm->Handle();
    if (FDestForm->Width() <= 0 || FDestForm->Height() <= 0)
        return;
    const bool border_has_title = FImageBorder && !FImageBorder->Transparent();
    // This can set the frame metrics to zero before w, h, f and t are read below.
    if (FStyle == ssPicture && border_has_title && FPictureBkGraphic->Width() > 0)
        give_frame_to_border();
    window_frame_dc dc(window);
    if (!dc)
        return;
    // The main menu's title-bar items are made by the first paint after the menu is set, when the
    // title bar they sit in is drawn.
    BuildMainMenuButtons();
    // The DC's state is restored when keep goes out of scope.
    const saved_dc keep(dc.get());
    const int w = FDestForm->Width(), h = FDestForm->Height(), f = FFramWidth, t = FTitleHeight;
    // The frame's strips share one bitmap, made only when there is a frame.
    std::optional<TBitmap32> strip_bitmap;
    auto end = scope_exit([&strip_bitmap] {
        if (strip_bitmap)
            strip_bitmap->EndUpdate();
    });
    const auto strip = [&](int sw, int sh, int x, int y, const auto& fill, frame_part part) {
        // A strip with no width or height, as with f=0, is skipped and makes no bitmap.
        if (sw <= 0 || sh <= 0)
            return;
        if (!strip_bitmap) {
            strip_bitmap.emplace();
            strip_bitmap->BeginUpdate();
        }
        strip_bitmap->SetSize(sw, sh);
        fill(*strip_bitmap);
        DrawFrame(&*strip_bitmap, part);
        strip_bitmap->DrawTo(dc.get(), x, y);
    };
    // The title bar's bitmap is kept between paints: making a new one and filling its fresh pages was
    // most of a repaint's time under Wine.
    TBitmap32& title = *FTitleBitmap;
    // Resized only when the size differs; with t=0 the old bitmap is left and no title is drawn.
    if (t > 0 && (title.Width() != w || title.Height() != t))
        title.SetSize(w, t);
    title.BeginUpdate();
    auto end_title = scope_exit([&title] { title.EndUpdate(); });
    const auto paint_title_controls = [&] {
        for (size_t i = 0; i < FNCCtrlList.size(); ++i)
            if (FNCCtrlList[i]->Visible())
                FNCCtrlList[i]->Paint(&title);
    };
    if (FStyle == ssColor) {
        // The colour graphic carries a 10-pixel margin, and it is rebuilt only when the window has
        // outgrown it.
        if (FColorBkGraphic->Width() < w + 10 || FColorBkGraphic->Height() < h + 10)
            BuildColorBackground();
        if (t > 0) {
            // The cached gradient is used only when it is wide enough and exactly FGradientHeight
            // tall; otherwise the gradient is computed into the title directly.
            if (FActiveGradient) {
                title.Clear(WinColorToColor32(FClientBkColor));
                // The colour background keeps the gradient; computing all its rows on every paint, for the
                // few the title bar shows, was most of the paint's time.
                if (FGradientHeight > 0 && FColorBgBitmap->Width() >= w && FColorBgBitmap->Height() == FGradientHeight)
                    FColorBgBitmap->DrawTo(&title, 0, 0);
                else
                    GradientFillRect(*title.Canvas(), FNCBkColor, FClientBkColor, false, {0, 0, w, FGradientHeight});
            } else {
                title.Clear(WinColorToColor32(FNCBkColor));
            }
            paint_title_controls();
            // In the colour style KeepTitlerColor suppresses the title's frame lines; the picture
            // style below always draws them.
            if (!FKeepTitlerColor)
                DrawFrame(&title, frame_part::title);
            title.DrawTo(dc.get(), 0, 0);
        }
        TBitmap32* bk = FColorBkGraphic.get();
        // The colour graphic starts at the client area's top, so the right strip takes its last f
        // columns. The bottom strip takes the graphic's rows from h-t-f: with h=300, t=27 and f=2,
        // row 271 meets the strip's top.
        strip(f, h - f, 0, t, [&](TBitmap32& b) { bk->DrawTo(&b, 0, 0); }, frame_part::left);
        strip(f, h - f, w - f, t, [&](TBitmap32& b) { bk->DrawTo(&b, f - bk->Width(), 0); }, frame_part::right);
        strip(w, f, 0, h - f, [&](TBitmap32& b) { bk->DrawTo(&b, 0, t + f - h); }, frame_part::bottom);
    } else if (FPictureBkGraphic->Width() > 0) {
        TBitmap32* bk = FPictureBkGraphic.get();
        if (t > 0) {
            // cleared as a new bitmap is, for what the picture leaves uncovered
            title.Clear(FKeepTitlerColor ? WinColorToColor32(FTitlerColor) : 0);
            if (!FKeepTitlerColor)
                bk->DrawTo(&title, 0, 0);
            // With an opaque border, the border's top edge paints the title-bar controls instead,
            // as on_update_nc has it.
            if (!border_has_title)
                paint_title_controls();
            DrawFrame(&title, frame_part::title);
            title.DrawTo(dc.get(), 0, 0);
        }
        // The picture covers the whole window, so each strip draws it at minus its own window
        // position: the right strip at f-w, the bottom strip at f-h.
        strip(f, h - f, 0, t, [&](TBitmap32& b) { bk->DrawTo(&b, 0, -t); }, frame_part::left);
        strip(f, h - f, w - f, t, [&](TBitmap32& b) { bk->DrawTo(&b, f - w, -t); }, frame_part::right);
        strip(w, f, 0, h - f, [&](TBitmap32& b) { bk->DrawTo(&b, 0, f - h); }, frame_part::bottom);
    }
}

// An opaque image border is the frame, and its top edge the title bar: the form's own frame metrics
// become zero (once), so hit tests, the region and the client area no longer count a frame it does not
// draw. A paint changes them, as the picture style and the border are only known together there.
void TSkinForm::give_frame_to_border() {
    // Returns when everything is zero already, so the region is touched only once.
    if (FFlatFrame && !FHitTestWidth && !FFramWidth && !FTitleHeight && !FRoundWindow)
        return;
    FFlatFrame = true;
    FHitTestWidth = 0;
    FFramWidth = 0;
    FTitleHeight = 0;
    FRoundWindow = false;
    // Without a redraw, as this runs inside PaintNC.
    UpdateWindowRegion(false);
}

void TSkinForm::DrawFrame(TBitmap32* Bitmap, frame_part Part) {
    // No frame lines for a flat frame, a zero width or a maximised window.
    if (FFlatFrame || FFramWidth <= 0 || (FDestForm->HandleAllocated() && ::IsZoomed(FDestForm->Handle())))
        return;
    // The outer line uses FFrameColor only with KeepFrameColor; the inner line of a double frame
    // always has a fixed colour.
    const TColor32 o = FKeepFrameColor ? WinColorToColor32(FFrameColor) : 0x80000000u;
    const TColor32 i = 0xB0FFFFFFu;
    const TRect& clip = Bitmap->ClipRect();
    // r and b are the last pixel column and row inside the bitmap's clip rectangle.
    const int l = clip.Left, t = clip.Top, r = clip.Right - 1, b = clip.Bottom - 1;
    switch (Part) {
    case frame_part::title: {
        // The sides run one row past the last row, so the title's vertical lines meet the strips
        // below it.
        const int b1 = b + 1;
        Bitmap->LineAS(l, t, r, t, o);
        Bitmap->LineAS(l, t, l, b1, o);
        Bitmap->LineAS(r, t, r, b1, o);
        if (FDoubleFrame) {
            Bitmap->LineAS(l + 1, t + 1, r - 1, t + 1, i);
            Bitmap->LineAS(l + 1, t + 1, l + 1, b1, i);
            Bitmap->LineAS(r - 1, t + 1, r - 1, b1, i);
        }
        // Single pixels soften the rounded corners; the inner corner pixels need a frame wider
        // than 1 and a double frame.
        if (FRoundWindow) {
            Bitmap->SetPixelTS(1, 1, o);
            Bitmap->SetPixelTS(r - 1, 1, o);
            if (FFramWidth > 1 && FDoubleFrame) {
                Bitmap->SetPixelTS(2, 2, i);
                Bitmap->SetPixelTS(r - 2, 2, i);
            }
        }
        break;
    }
    case frame_part::left:
        Bitmap->LineAS(l, t, l, b, o);
        if (FDoubleFrame) Bitmap->LineAS(l + 1, t, l + 1, b, i);
        break;
    case frame_part::right:
        Bitmap->LineAS(r, t, r, b, o);
        if (FDoubleFrame) Bitmap->LineAS(r - 1, t, r - 1, b, i);
        break;
    case frame_part::bottom:
        Bitmap->LineAS(l, b, r, t + b, o);
        Bitmap->LineAS(l, b - 1, l, 2, o);
        Bitmap->LineAS(r, b - 1, r, 2, o);
        if (FDoubleFrame) Bitmap->LineAS(l + 1, b - 1, l + r - 1, b - 1, i);
        // The rounded window's lower corner pixels, one row above the bottom line.
        if (FRoundWindow) {
            Bitmap->SetPixelTS(1, t + b - 1, o);
            Bitmap->SetPixelTS(r - 1, t + b - 1, o);
        }
        break;
    }
}

void TSkinForm::build_background() {
    // Any style other than ssColor builds the picture.
    if (FStyle == ssColor)
        BuildColorBackground();
    else
        BuildPictureBackground();
}

TSkinForm::shifted_colours TSkinForm::shifted_skin_colours() const {
    // The unshifted colours are returned when the shift has no component set.
    shifted_colours c{FTitlerColor, FColor};
    if (const skin_color_shift& s = SkinColorShift(); s.any()) {
        ShiftColorHSB(FTitlerColor, s.Hue, s.Saturation, s.Brightness, c.title);
        ShiftColorHSB(FColor, s.Hue, s.Saturation, s.Brightness, c.client);
    }
    return c;
}

void TSkinForm::BuildColorBackground() {
    if (designing() || !FDestForm)
        return;
    // The shifted colours replace what SetTitlerColor stored in FNCBkColor.
    const shifted_colours colours = shifted_skin_colours();
    FNCBkColor = colours.title;
    FClientBkColor = colours.client;
    const int w = FDestForm->Width(), h = FDestForm->Height();
    FColorBkGraphic->BeginUpdate();
    auto end = scope_exit([this] { FColorBkGraphic->EndUpdate(); });
    if (FActiveGradient) {
        // The gradient bitmap is as wide as the monitor plus 10, so the title can copy from it at
        // any window width. Its height is at least 1, so SetSize never gets zero.
        const int monitor_width = FDestForm->HandleAllocated() ? monitor_of_form().Width() : w;
        FColorBgBitmap->SetSize(monitor_width + 10, std::max(FGradientHeight, 1));
        if (FGradientHeight > 0) {
            // The gradient is computed for one column only and then stretched across the whole
            // bitmap.
            TBitmap32 column;
            column.SetSize(1, FGradientHeight);
            GradientFillRect(*column.Canvas(), FNCBkColor, FClientBkColor, false, {0, 0, 1, FGradientHeight});
            column.DrawTo(FColorBgBitmap.get(), FColorBgBitmap->BoundsRect());
        }
    }
    // The 10-pixel margin lets the window grow a little before PaintClientBackground has to build
    // again.
    FColorBkGraphic->SetSize(w + 10, h + 10);
    FColorBkGraphic->Clear(WinColorToColor32(FClientBkColor));
    if (FActiveGradient && FGradientHeight > 0)
        FColorBgBitmap->DrawTo(FColorBkGraphic.get(), 0, -FTitleHeight);
}

void TSkinForm::BuildPictureBackground() {
    // Without a name, the previous picture stays as it is.
    if (designing() || FCustomPicture.empty() || !FDestForm)
        return;
    TSkinImage* image = SkinResManager()->GetImageByName(FCustomPicture);
    // An unknown name leaves FPictureBgBitmap as it was, and it is only laid out again.
    if (image) {
        FPictureBgBitmap->Assign(image);
        // Only a fresh copy is shifted: a picture kept from before has had its shift already.
        if (const skin_color_shift& s = SkinColorShift(); s.any())
            ShiftBitmapHSL(FPictureBgBitmap.get(), hue_steps(s.Hue), s.Saturation, s.Brightness);
    }
    const int w = FDestForm->Width(), h = FDestForm->Height();
    // A tiled border continues the tiles of the picture under it.
    int dx = 0, dy = 0;
    if (FImageBorder && FImageBorder->StretchKind() == skTile) {
        // Example: frame 2 and a border whose left size is 6 give dx=-4.
        dx = FFramWidth - FImageBorder->Size().Left();
        dy = FTitleHeight - FImageBorder->Size().Top();
    }
    FPictureBkGraphic->SetSize(w + 10, h + 10);
    switch (FFillStyle) {
    case mfsTile:
        TileDrawBitmap(FPictureBgBitmap.get(), FPictureBkGraphic.get(), dx, dy);
        break;
    case mfsStretch:
        ZoomDrawBitmap(FPictureBgBitmap.get(), FPictureBkGraphic.get(), 0);
        break;
    default: {
        // The picture's right and bottom edges fade into its average colour, which fills the rest. A name
        // the store does not know leaves the picture as it was, faded already.
        if (image) {
            // A faded copy is made, and its average colour is stored for the uncovered area; the
            // copy replaces the picture only when the picture is not empty.
            TBitmap faded;
            faded.Assign(FPictureBgBitmap.get());
            TColor average = 0;
            FadeEdgesToAverage(faded, average);
            FPictureBgColor = static_cast<std::uint32_t>(average);
            if (!FPictureBgBitmap->Empty())
                FPictureBgBitmap->Assign(&faded);
        }
        FPictureBkGraphic->Clear(WinColorToColor32(static_cast<std::int32_t>(FPictureBgColor)));
        FPictureBgBitmap->DrawTo(FPictureBkGraphic.get(), dx, dy);
        break;
    }
    }
}

// Only what the window outgrew is made again, from the prepared picture or colours: the picture is not
// looked up, shifted or faded again. A stretched picture follows the window's size; a colour background
// without a gradient follows the colours.
void TSkinForm::PaintClientBackground() {
    const int w = FDestForm->Width(), h = FDestForm->Height();
    // The tiled and plain layouts here drop the border offsets that BuildPictureBackground used.
    if (FStyle == ssPicture) {
        TBitmap32& bk = *FPictureBkGraphic;
        const bool outgrown = bk.Width() < w || bk.Height() < h;
        // A stretched picture is redrawn whenever the size differs from window plus 10, because
        // stretching depends on the exact size; the others are redrawn only when outgrown.
        if (outgrown || (FFillStyle == mfsStretch && (bk.Width() != w + 10 || bk.Height() != h + 10))) {
            bk.SetSize(w + 10, h + 10);
            switch (FFillStyle) {
            case mfsTile:
                TileDrawBitmap(FPictureBgBitmap.get(), &bk, 0, 0);
                break;
            case mfsStretch:
                ZoomDrawBitmap(FPictureBgBitmap.get(), &bk, 0);
                break;
            default:
                bk.Clear(WinColorToColor32(static_cast<std::int32_t>(FPictureBgColor)));
                FPictureBgBitmap->DrawTo(&bk, 0, 0);
                break;
            }
        }
    } else {
        // Without a gradient the gradient bitmap stays empty: it is no reason to build again, but a new
        // colour or colour shift is, so that it shows at once.
        if (FActiveGradient ? FColorBgBitmap->Width() < monitor_of_form().Width()
                            : shifted_skin_colours() != shifted_colours{FNCBkColor, FClientBkColor})
            BuildColorBackground();
        TBitmap32& bk = *FColorBkGraphic;
        // Outgrowing the graphic refills it from the current colours and the cached gradient,
        // without shifting the colours again.
        if (bk.Width() < w || bk.Height() < h) {
            bk.SetSize(w + 10, h + 10);
            bk.Clear(WinColorToColor32(FClientBkColor));
            if (FActiveGradient && FGradientHeight > 0)
                FColorBgBitmap->DrawTo(&bk, 0, -FTitleHeight);
        }
    }
    // Paints into the form's window DC outside the paint cycle, before the form paints itself.
    window_dc dc(FDestForm->Handle());
    if (dc)
        EraseClientBackground(dc.get());
}

void TSkinForm::EraseClientBackground(HDC DC) {
    // The colour graphic starts at the client origin; the picture covers the window, so it is
    // shifted by frame and title.
    if (FStyle == ssColor)
        FColorBkGraphic->DrawTo(DC, 0, 0);
    else
        FPictureBkGraphic->DrawTo(DC, -FFramWidth, -FTitleHeight);
}

void TSkinForm::ApplyChange() {
    // Nothing is applied while changes are batched, while an apply is running, at design time or
    // without a form.
    if (designing() || FChangeCount > 0 || FDoChanging || !FDestForm)
        return;
    FDoChanging = true;
    // The flag is cleared and Changed fires even if a step throws.
    auto done = scope_exit([this] {
        FDoChanging = false;
        if (Changed)
            Changed(this);
    });
    // Order: the region, then the frame, then the client area, the defaults and every skinned
    // control, each of which repaints its frame and client area.
    UpdateWindowRegion(false);
    PaintNC();
    FDestForm->Invalidate();
    if (Tag() != tag_keeps_default_settings)
        SyncDefaultSkinRes();
    for (TSkinCustomControl* c : WinControlHelper()->Items()) {
        c->InvalidateNC();
        c->Invalidate();
    }
}

// --- Commands, title-bar controls, showing

void TSkinForm::handle_sys_command(TMessage& Message) {
    // The low four bits are the system's own: a move by keyboard ($F011) or by dragging ($F012) is told
    // apart by them, every other command is not.
    const WPARAM command = Message.WParam & 0xFFF0;
    const HWND window = FDestForm->Handle();
    // While zoomed, a move command is swallowed, so a maximised window cannot be dragged.
    if ((Message.WParam == (SC_MOVE | 1) || Message.WParam == (SC_MOVE | HTCAPTION)) && ::IsZoomed(window))
        return;
    if (command == SC_MINIMIZE) {
        pass_on(Message);
        // The system minimises first; DoMinimize then makes the form transparent.
        DoMinimize();
        return;
    }
    if (command == SC_MAXIMIZE) {
        // The frame width is saved and zeroed before maximising, so WM_NCCALCSIZE gives a
        // maximised window no side frame; a second maximise keeps the saved width.
        if (FFramWidth != 0) {
            FOldFramWidth = FFramWidth;
            FFramWidth = 0;
        }
        pass_on(Message);
        if (FImageBorder)
            FImageBorder->ReAlign();
        return;
    }
    pass_on(Message);
    if (command != SC_RESTORE)
        return;
    // A restore from minimised to maximised keeps the width at zero; the frame change makes the
    // system recompute the client area with the width put back.
    if (FOldFramWidth != 0 && !::IsIconic(window)) {
        FFramWidth = FOldFramWidth;
        FOldFramWidth = 0;
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    DoRestore();
    if (FImageBorder) {
        FImageBorder->ReAlign();
        FImageBorder->MoveWithForm(FDestForm->Left(), FDestForm->Top());
    }
}

// The system minimises a window by showing it anew without activation, and the application hides its
// main form; a form that is not the main form hides or shows its border with it.
void TSkinForm::handle_window_pos_changing(TMessage& Message) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
    const TCustomForm* main = Application ? Application->MainForm() : nullptr;
    if (pos) {
        // The full flag set of a system minimise, or a hide of the main form with no move, size or
        // z-order change, counts as minimising, but only for a visible form.
        constexpr UINT minimizing = SWP_NOCOPYBITS | SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE;
        constexpr UINT hiding_main = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
        const UINT f = pos->flags;
        if ((f & minimizing) == minimizing || ((f & hiding_main) == hiding_main && main == FDestForm)) {
            if (FDestForm->Visible())
                DoMinimize();
        } else if (FImageBorder && main != FDestForm) {
            // A form that is not the main form hides its border with it, and shows it again only
            // when it is not minimised.
            if (f & SWP_HIDEWINDOW)
                FImageBorder->Minimizing();
            else if ((f & SWP_SHOWWINDOW) && !::IsIconic(FDestForm->Handle()))
                FImageBorder->Restoring();
        }
    }
    // The message goes on after the skin's reaction, whatever the flags were.
    pass_on(Message);
}

void TSkinForm::handle_window_pos_changed(TMessage& Message) {
    // After the move: a move without position data uses the form's current position, and any other
    // uses the new position in WINDOWPOS.
    pass_on(Message);
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
    if (!pos || !FImageBorder)
        return;
    if (pos->flags & SWP_NOMOVE)
        FImageBorder->MoveWithForm(FDestForm->Left(), FDestForm->Top());
    else
        FImageBorder->MoveWithForm(pos->x, pos->y);
}

// The title-bar items of the main menu: one per entry, side by side from the menu's position.
void TSkinForm::BuildMainMenuButtons() {
    // Built once per menu; Done stops a second build, as PaintNC calls this on every paint.
    if (!FMainMenu->MainMenu() || FMainMenu->Done())
        return;
    FMainMenu->Build();
    const TNCCtrlPos& pos = FMainMenu->Pos();
    std::int32_t x = pos.XValue();
    for (const auto& entry : FMainMenu->MenuList()) {
        auto* item = new TSkinNCMenuItem(FDestForm, FMainMenu.get(), entry.get());
        item->Pos().SetAlign(pos.Align());
        item->Pos().SetXValue(x);
        item->Pos().SetYValue(pos.YValue());
        item->SetGroupIndex(main_menu_group_index);
        // Each item is 8 pixels after the previous one, or before it for right alignment. Example:
        // x=10 with widths 40 and 50 gives 10 and 58.
        x += pos.Align() == caRight ? -(item->Pos().Width() + 8) : item->Pos().Width() + 8;
    }
}

bool TSkinForm::HandleMenuAccel(TMessage& Message) {
    const auto key = static_cast<std::uint16_t>(Message.WParam);
    // Alt alone is marked handled but still passed on, since false is returned.
    if (key == VK_MENU) {
        Message.Result = 1;
        return false;
    }
    if (!FMainMenu->MainMenu())
        return false;
    bool handled = false;
    // Every entry whose caption matches the key is clicked, not only the first.
    for (const auto& entry : FMainMenu->MenuList()) {
        if (!entry->NCMenuItem || !IsAccel(key, entry->Caption))
            continue;
        // A count of 1 opens the popup, as the hand-over between items does: with 0 the key would only
        // press the title-bar button.
        entry->NCMenuItem->FClickCount = 1;
        entry->NCMenuItem->Click();
        Message.Result = 1;
        handled = true;
    }
    return handled;
}

void TSkinForm::handle_menu_closed() {
    if (!FMainMenu->MainMenu() || !FMainMenu->FocusMenu)
        return;
    // The closed menu's button is raised, and the item that the mouse moved to opens 20 ms later
    // through next_menu_due.
    FMainMenu->FocusMenu->SetDown(false);
    FMainMenu->FocusMenu = nullptr;
    if (FMainMenu->NextFocusMenu && FDestForm->HandleAllocated())
        FNextMenuTimer.start(FDestForm->Handle(), 20);
}

void TSkinForm::DispatchNCMouseMove() {
    const std::vector<TSkinNCCtrlBase*> controls = FNCCtrlList; // a control may remove itself meanwhile
    // A control that is no longer in the list by its turn is skipped, so a removed control is
    // never called.
    for (TSkinNCCtrlBase* c : controls)
        if (std::find(FNCCtrlList.begin(), FNCCtrlList.end(), c) != FNCCtrlList.end())
            c->NCMouseMove({});
}

bool TSkinForm::DispatchNCButton(bool Down) {
    // A press or release on a resize zone goes to the system, as HandleNCHitTest found.
    if (FIgnoreNCHit)
        return false;
    // Only the first visible control under the cursor gets the button.
    for (size_t i = 0; i < FNCCtrlList.size(); ++i) {
        TSkinNCCtrlBase* c = FNCCtrlList[i];
        if (!c->Visible() || !c->CursorEnter())
            continue;
        if (Down)
            c->LMouseDown();
        else
            c->LMouseUp();
        // A click that closed the form returns at once, without touching the form again.
        if (FDestForm->ComponentState().contains(TComponentStateFlag::csDestroying))
            return true;
        // Clearing the active control takes focus from the form's controls after the title-bar
        // click.
        FDestForm->SetActiveControl(nullptr);
        return true;
    }
    return false;
}

void TSkinForm::HandleNCDblClick(TMessage& Message) {
    // A double click on a visible title-bar button under the cursor does nothing, and is not
    // passed on either.
    for (TSkinNCCtrlBase* c : FNCCtrlList)
        if (dynamic_cast<TSkinCustomNCButton*>(c) && c->Visible() && c->CursorEnter())
            return;
    const TFormBorderStyle b = FDestForm->BorderStyle();
    // Needs the maximise icon the form had at creation and a sizeable or single border.
    if (!FOldBorderIcons.contains(TBorderIcon::biMaximize) ||
        (b != TFormBorderStyle::bsSizeable && b != TFormBorderStyle::bsSingle))
        return;
    if (!PointInRect({0, 0, FDestForm->Width(), FTitleHeight}, window_point(Message.LParam)))
        return;
    const HWND window = FDestForm->Handle();
    ::SendMessageW(window, WM_SYSCOMMAND, (::GetWindowLongW(window, GWL_STYLE) & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void TSkinForm::handle_showing_changed(TMessage& Message) {
    // Hiding only hides the border, after the form.
    if (!FDestForm->Visible()) {
        pass_on(Message);
        if (FImageBorder)
            FImageBorder->Hide();
        return;
    }
    const HWND window = FDestForm->Handle();
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    LONG ex = ::GetWindowLongW(window, GWL_EXSTYLE);
    // A secondary form gets a taskbar button only while a main form exists.
    if (FOptions.MinimizeToTaskbar() && main && main != FDestForm) {
        ex |= WS_EX_APPWINDOW;
        // No owner window: the form has a taskbar button of its own and is minimised and restored apart
        // from the main form (which owns every other form's window).
        ::SetWindowLongPtrW(window, GWLP_HWNDPARENT, 0);
    }
    // HideInTaskbar wins over MinimizeToTaskbar: the form becomes a tool window without a taskbar
    // button.
    if (FOptions.HideInTaskbar() && main)
        ex = (ex & ~static_cast<LONG>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW;
    ::SetWindowLongW(window, GWL_EXSTYLE, ex);
    // Runs after the extended style is set, so the frame change also applies the new style.
    strip_system_caption();
    if (FImageBorder) {
        FImageBorder->InitFrame(FDestForm);
        FImageBorder->Show();
    }
    // A settings component built it when it was given.
    if (!FSkinRes)
        build_background();
    // Only the first show fades in: the form's alpha settings are saved, and alpha 0 holds until
    // start_flash_due puts them back.
    if (!FFixedStartFlash) {
        FFixedStartFlash = true;
        FOldAlphaBlend = FDestForm->AlphaBlend();
        FOldAlphaBlendValue = FDestForm->AlphaBlendValue();
        FDestForm->SetAlphaBlend(true);
        FDestForm->SetAlphaBlendValue(0);
    }
    pass_on(Message);
    if (FDestForm->Visible()) {
        // 30 ms after the form shows, start_flash_due brings in the border and the saved alpha.
        FStartFlashTimer.start(window, 30);
        // A form created maximised is maximised now: HandleGetMinMaxInfo stops taking a pixel, and
        // the frame width is saved and zeroed as a maximise command does.
        if (FOldWS == TWindowState::wsMaximized && FDestForm->WindowState() == TWindowState::wsMaximized) {
            FOldWS = TWindowState::wsNormal;
            FOldFramWidth = FFramWidth;
            FFramWidth = 0;
        }
    }
    UpdateWindowRegion();
}

// Minimised: transparent, so that the restore does not flash an old picture; restored: its alpha back.
void TSkinForm::DoMinimize() {
    // Pending messages are handled first, before the alpha values are read.
    if (Application)
        Application->ProcessMessages();
    // Seen twice for one minimising (the command, then the system's move): the second would save the
    // transparency the first made.
    if (!(FFormState & state_minimized)) {
        FMinAlphaBlend = FDestForm->AlphaBlend();
        FMinAlphaBlendValue = FDestForm->AlphaBlendValue();
    }
    // Minimised is set and restored cleared, so the next DoRestore runs.
    FFormState = (FFormState | state_minimized) & ~state_restored;
    // Alpha 0 hides the window's last picture until DoRestore.
    FDestForm->SetAlphaBlend(true);
    FDestForm->SetAlphaBlendValue(0);
    if (FImageBorder)
        FImageBorder->Minimizing();
}

// The alpha comes back only from a minimising that saved it: a form never minimised keeps its own.
void TSkinForm::DoRestore() {
    // A restore that is already done, by command, resize or hook, is not done again until the next
    // minimise.
    if (FFormState & state_restored)
        return;
    if (Application)
        Application->ProcessMessages();
    const bool was_minimized = FFormState & state_minimized;
    FFormState = (FFormState & ~state_minimized) | state_restored;
    if (was_minimized) {
        // A saved value of 0, as from a minimise during the first show's fade, would leave the
        // form invisible, so 255 is used.
        FDestForm->SetAlphaBlendValue(FMinAlphaBlendValue == 0 ? 255 : FMinAlphaBlendValue);
        FDestForm->SetAlphaBlend(FMinAlphaBlend);
    }
    // Focus goes back to the restored form when it can take it.
    if (FDestForm->CanFocus())
        ::SetFocus(FDestForm->Handle());
    if (FImageBorder)
        FImageBorder->Restoring();
}

// Sees the application window's messages while the application, not the main form, has the taskbar
// button: a restore without size or move, and the minimise and restore commands.
bool TSkinForm::AppMainWindowHook(TMessage& Message) {
    // A window-position change with exactly these flags restores the form; it is never consumed.
    if (Message.Msg == WM_WINDOWPOSCHANGING) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
        if (pos && pos->flags == (SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE))
            DoRestore();
        return false;
    }
    // System commands count only while this skin is active and the application window owns the
    // taskbar button.
    if (Message.Msg != WM_SYSCOMMAND || !FActive || !Application || Application->MainFormOnTaskBar())
        return false;
    TCustomForm* main = Application->MainForm();
    switch (Message.WParam & 0xFFF0) {
    case SC_MINIMIZE:
        // An application already minimised is left alone.
        if (::IsIconic(Application->Handle()))
            return false;
        // Minimises the whole application, then hides the form, but only while a main form is
        // visible; the command still goes on.
        if (main && main->Visible()) {
            Application->Minimize();
            DoMinimize();
        }
        return false;
    case SC_RESTORE:
        if (!main)
            return false;
        // The application is restored here, so the command is consumed by returning true.
        Application->Restore();
        DoRestore();
        if (FImageBorder) {
            FImageBorder->ReAlign();
            FImageBorder->MoveWithForm(FDestForm->Left(), FDestForm->Top());
        }
        return true;
    default:
        return false;
    }
}

// Gives a form's background bitmap and the offset into it; false when the form has no skin or its
// style has no background. Source is written even then.
bool skin_form_background(TForm* Form, TBitmap32*& Source, int& DX, int& DY) {
    const PFormSkinHelperData data = FormSkinHelper()->Get(Form);
    if (!data || !data->SkinObj)
        return false;
    TSkinForm* skin = data->SkinObj;
    Source = skin->BackgroundPicture();
    // The picture covers the whole window, the colour graphic the client area.
    DX = skin->Style() == ssPicture ? skin->FramWidth() : 0;
    DY = skin->Style() == ssPicture ? skin->TitleHeight() : 0;
    return Source != nullptr;
}


// --- Published

const property_table& TSkinFormOptions::PublishedProperties() const {
    using C = TSkinFormOptions;
    // Built once on first use, starting from the base table; each entry has a name, getter, setter
    // and default.
    static const property_table table = property_table::of<C>(TPersistent::PublishedProperties())
        .boolean(u"MinimizeToTaskbar", &C::MinimizeToTaskbar, &C::SetMinimizeToTaskbar, false)
        .boolean(u"HideInTaskbar", &C::HideInTaskbar, &C::SetHideInTaskbar, false);
    return table;
}

const property_table& TSkinForm::PublishedProperties() const {
    using C = TSkinForm;
    // The inherited properties come first; each entry below gives the property's name, accessors
    // and default value.
    static const property_table table = property_table::of<C>(TSkHookWindowProc::PublishedProperties())
        .boolean(u"FlatFrame", &C::FlatFrame, &C::SetFlatFrame, false)
        .integer(u"TitleHeight", &C::TitleHeight, &C::SetTitleHeight, 27)
        .color(u"TitlerColor", &C::TitlerColor, &C::SetTitlerColor, TColor{16761926})
        .color(u"Color", &C::Color, &C::SetColor, TColor{15920353})
        .persistent(u"Options", [](const C& c) { return &const_cast<C&>(c).Options(); })
        .persistent(u"MainMenu", [](const C& c) { return &const_cast<C&>(c).MainMenu(); })
        .boolean(u"RoundWindow", &C::RoundWindow, &C::SetRoundWindow, true)
        .integer(u"FramWidth", &C::FramWidth, &C::SetFramWidth, 2)
        .color(u"FrameColor", &C::FrameColor, &C::SetFrameColor, TColor{0})
        .enumeration(u"FillStyle", &C::FillStyle, &C::SetFillStyle, {u"mfsBlur", u"mfsTile", u"mfsStretch"}, mfsBlur)
        .integer(u"HitTestWidth", &C::HitTestWidth, &C::SetHitTestWidth, 5)
        .boolean(u"EraseBackGround", &C::EraseBackGround, &C::SetEraseBackGround, false)
        .integer(u"GradientHeight", &C::GradientHeight, &C::SetGradientHeight, 168)
        .string(u"CustomPicture", &C::CustomPicture, &C::SetCustomPicture, String())
        .enumeration(u"Style", &C::Style, &C::SetStyle, {u"ssColor", u"ssPicture"}, ssColor)
        .boolean(u"ActiveGradient", &C::ActiveGradient, &C::SetActiveGradient, true)
        .component(u"SkinRes", &C::SkinRes, &C::SetSkinRes)
        .event(u"Changed", &C::Changed)
        .boolean(u"DoubleFrame", &C::DoubleFrame, &C::SetDoubleFrame, true)
        .boolean(u"KeepTitlerColor", &C::KeepTitlerColor, &C::SetKeepTitlerColor, false)
        .boolean(u"KeepFrameColor", &C::KeepFrameColor, &C::SetKeepFrameColor, false)
        .component(u"ImageBorder", &C::ImageBorder, &C::SetImageBorder);
    return table;
}

} // namespace kq
