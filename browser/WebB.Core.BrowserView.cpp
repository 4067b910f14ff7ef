/*
 * Hosts CEF browser pages as child windows of one control and keeps one of them shown as the
 * active page, with its browser, id and window handle cached. Pages live in FBrowserDic, guarded
 * by PageLocker; addresses of closed pages go to FClosedURL, guarded by ClosedUrlLocker, always
 * taken after PageLocker when both are held. Engine callbacks arrive as window messages in the
 * WM_USER range; dispatch_page_message passes each to the IWebBrowser events and, unless the
 * handler cancels the default, applies the view's own behaviour for popups, load errors, script
 * dialogs, downloads and credentials. A page joins the table only when its after_created message
 * arrives, not when NewBrowser returns.
 */
#include "browser/WebB.Core.BrowserView.h"

#include "browser/WebB.Cef.CefErr.h"
#include "browser/WebB.Core.App.h"
#include "browser/WebB.CustomDialog.h"
#include "browser/WebB.Locker.h"
#include "browser/WebB.Settings.h"
#include "browser/WebB.Utils.h"
#include "engine/EngineStrings.h"
#include "framework/Conversions.h"
#include "framework/Dialogs.h"
#include "framework/Forms.h"
#include "framework/Messages.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace kq {

namespace {
// Used for new pages and for popups alike, so both become visible child windows of the view that
// take part in tab order.
constexpr DWORD page_style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP; // 0x56010000

// The zoom steps: levels -6 to 9 of the engine.
constexpr int lowest_zoom_level = -6;
// With the lowest level -6 this gives 16 steps, one per entry of zoom_texts; a level's entry is at
// index level + 6.
constexpr int highest_zoom_level = 9;
// Level 0 is at index 6, "100%"; level -6 is "25%" and level 9 is "500%".
constexpr std::array<const char16_t*, 16> zoom_texts{u"25%",  u"33%",  u"50%",  u"67%",  u"75%",  u"90%",
                                                     u"100%", u"110%", u"125%", u"150%", u"175%", u"200%",
                                                     u"250%", u"300%", u"400%", u"500%"};

// Text put into the error page stays text, whatever the failed address holds.
String html_escaped(const String& text) {
    // Each of & < > " becomes its entity, e.g. a failed address a<b&c becomes a&lt;b&amp;c; every
    // other character is copied as it is.
    String out;
    for (const char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The favicon a page declares: the last address with ".ico" after its first character, trimmed.
String favicon_address(const std::vector<String>& urls) {
    // Later matches replace earlier ones, so with "a.ico" and "b.ico" the result is "b.ico"; an
    // address starting with ".ico" is ignored, and with no match the result is empty.
    String chosen;
    for (const String& url : urls) {
        const size_t at = url.find(u".ico");
        if (at != String::npos && at > 0) chosen = url;
    }
    return Trim(chosen);
}
} // namespace

// Held through a shared_ptr by the view and by every pending source request, so a late delivery
// still writes into a living object.
struct TBrowserView::web_code {
    std::mutex lock; // the engine may deliver on any thread
    String text;
};

namespace {
// Hands one delivered text to the view's store and tells the waiting call.
class web_code_visitor : public engine_object<cef_string_visitor_t> {
public:
    using store = std::function<void(const String&)>;
    // Points the C structure's visit entry at a thunk that calls Visit on this object, which is
    // how the engine reaches the stored function.
    explicit web_code_visitor(store done) : FDone(std::move(done)) {
        cef()->visit = &engine_thunk<&web_code_visitor::Visit>::call;
    }

private:
    // Converts the engine string and passes it to the stored function, on whatever thread the
    // engine uses.
    void Visit(const cef_string_t* text) { FDone(to_string(text)); }
    store FDone;
};
} // namespace

// FSinkLink is handed to the page handler NewBrowser creates; FWebCode is shared with source
// requests still waiting for the engine.
TBrowserView::TBrowserView(TComponent* AOwner, IWebBrowser* events, TWebBOptions* web_b_options)
    : TWinControl(AOwner), FEvents(events), FSinkLink(std::make_shared<sink_link>(events)), FBrowserDic(events),
      FWebBOptions(web_b_options), FWebCode(std::make_shared<web_code>()) {}

// The flag is set before the pages are cleared and the handle destroyed, so messages handled
// meanwhile do nothing but answer 0.
TBrowserView::~TBrowserView() {
    // Views messages still on their way from engine threads find no view from here on.
    FDestroying = true;
    ClearPages();
    DestroyHandle();
}

// With WS_CLIPCHILDREN the view's own painting leaves the page windows' areas alone.
void TBrowserView::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.Style |= WS_CLIPCHILDREN;
}

// --- Pages

void TBrowserView::AddPage(const String& url, const String& default_url) {
    // An empty url falls back to default_url; either way a new page is made.
    NewBrowser(url.empty() ? default_url : url);
}

// With no active page, or an empty table, a new page is made; otherwise the active page's main
// frame navigates to url.
void TBrowserView::Load(const String& url) {
    if (Empty()) {
        NewBrowser(url);
    } else {
        FActiveBrowser.GetMainFrame().LoadUrl(url);
    }
}

// Must run on the GUI thread. One handler is made on first use and shared by all the view's pages;
// the page fills the client area, and it becomes active only when its after_created message is
// handled.
void TBrowserView::NewBrowser(const String& url) {
    assert_gui_thread();
    if (!FHandler) FHandler = make_engine_object<TWebBHandler>(false, FSinkLink);
    cef_window_info_t window{};
    window.style = page_style;
    window.parent_window = Handle();
    RECT r{};
    ::GetClientRect(Handle(), &r);
    window.x = r.left;
    window.y = r.top;
    window.width = r.right - r.left;
    window.height = r.bottom - r.top;
    browser_settings_record settings;
    FEvents->FillBrowserSettings(settings.get());
    if (WebBApp->IsNeedInitInMainProcess())
        throw Exception(u"TWebBApp.LoadLib must be called first in the main process");
    WebBApp->Init();
    // The page starts with an empty address; url is loaded only after the handler's timer is
    // started.
    const ICefBrowser browser = WebBApp->CefBrowserHostCreateSync(window, FHandler, u"", settings.get(), nullptr);
    // The page shown so far stays shown when the engine made nothing.
    if (!browser) throw Exception(u"The browser engine could not create a page");
    engine_impl<TWebBHandler>(FHandler.get())->StartTimer();
    browser.GetMainFrame().LoadUrl(url);
}

void TBrowserView::HideActiveBrowser() {
    // Only hides; the cached active browser and handle stay as they are until SetActiveBrowser
    // replaces them.
    if (FActiveBrowser && FActiveBrowserWinHandle) ::ShowWindow(FActiveBrowserWinHandle, SW_HIDE);
}

// The id and window handle are cached so later calls need no engine lookups; with no host the
// handle is null and ResizeActiveBrowser does nothing.
void TBrowserView::SetActiveBrowser(const ICefBrowser& browser) {
    FActiveBrowser = browser;
    FActiveBrowserId = browser.GetIdentifier();
    const ICefBrowserHost host = browser.GetHost();
    FActiveBrowserWinHandle = host ? host.GetWindowHandle() : nullptr;
    if (host) host.SetFocus(true);
}

// The current page is hidden before any check, so with a null browser or no window the call
// returns false after hiding it.
bool TBrowserView::ShowBrowser(const ICefBrowser& browser) {
    HideActiveBrowser();
    if (!browser) return false;
    const ICefBrowserHost host = browser.GetHost();
    const HWND window = host ? host.GetWindowHandle() : nullptr;
    if (!window) return false;
    ::ShowWindow(window, SW_SHOWMAXIMIZED);
    SetActiveBrowser(browser);
    String address, title;
    bool registered = false;
    {
        // Address and title are copied under the lock and reported after it is released, since the
        // handler for these messages takes PageLocker again.
        const std::lock_guard lock(*PageLocker);
        if (const TCefBrowserWrapper* page = FBrowserDic.Find(FActiveBrowserId)) {
            address = page->LastAddress();
            title = page->LastTitle();
            registered = true;
        }
    }
    if (registered) {
        // The shown page's address and title are reported again.
        Perform(view_msg::address_change, reinterpret_cast<WPARAM>(&browser), reinterpret_cast<LPARAM>(&address));
        Perform(view_msg::title_change, reinterpret_cast<WPARAM>(&browser), reinterpret_cast<LPARAM>(&title));
    }
    return true;
}

// The browser is copied under the lock and shown after it is released, since ShowBrowser takes
// PageLocker itself.
bool TBrowserView::ShowBrowser(int browser_id) {
    ICefBrowser browser;
    {
        const std::lock_guard lock(*PageLocker);
        const TCefBrowserWrapper* page = FBrowserDic.Find(browser_id);
        if (!page) return false;
        browser = page->Browser();
    }
    return ShowBrowser(browser);
}

bool TBrowserView::CloseBrowser(int close_browser_id, int show_browser_id) {
    return CloseBrowserInternal(close_browser_id, show_browser_id, CLOSETYPE_DEFAULT);
}

// PageLocker is held for the whole close; the closed-page list's lock is taken inside it, keeping
// page-then-closed order. The show id as OnBeforeCloseBrowser leaves it is passed to
// OnCloseBrowser.
bool TBrowserView::CloseBrowserInternal(int close_browser_id, int show_browser_id, TCloseBrowserType close_type) {
    const std::lock_guard lock(*PageLocker);
    TCefBrowserWrapper* closing = FBrowserDic.Find(close_browser_id);
    if (!closing) return false;
    const TCefBrowserWrapper* showing = FBrowserDic.Find(show_browser_id);
    const ICefBrowser to_show = showing ? showing->Browser() : ICefBrowser();
    const ICefBrowser page = closing->Browser();
    {
        const std::lock_guard closed_lock(*ClosedUrlLocker);
        FClosedURL.push_back(page.GetMainFrame().GetUrl());
    }
    page.StopLoad();
    const std::vector<int> ids{close_browser_id};
    int show_id = show_browser_id;
    FEvents->OnBeforeCloseBrowser(ids, close_type, show_id);
    const ICefBrowserHost host = page.GetHost();
    // False when the page has no host or DestroyWindow fails; the page still leaves the table
    // either way.
    const bool destroyed = host && ::DestroyWindow(host.GetWindowHandle());
    FEvents->OnCloseBrowser(ids, show_id);
    FBrowserDic.Remove(close_browser_id);
    TWebBJsExtention::PageClosed(close_browser_id);
    // Sends WM_CLOSE to the application when this was the last page and the options ask for it.
    send_wm_close_when_empty();
    // A handler may have closed the page to show meanwhile; showing it would hide the one shown now.
    if (to_show && to_show.GetIdentifier() != close_browser_id && FBrowserDic.Find(to_show.GetIdentifier()))
        ShowBrowser(to_show);
    // Reports only whether the page's window was destroyed, not whether another page was shown.
    return destroyed;
}

void TBrowserView::send_wm_close_when_empty() {
    // Needs an options object with CloseWPagesClosed set and an application; the WM_CLOSE is sent,
    // so it is handled before this returns.
    if (FBrowserDic.Count() == 0 && FWebBOptions && FWebBOptions->CloseWPagesClosed() && Application)
        ::SendMessageW(Application->Handle(), WM_CLOSE, 0, 0);
}

// Closes the listed pages: each one's address goes to the closed-page list, it stops loading, its window
// is destroyed and it leaves the table. Both locks are held by the caller.
void TBrowserView::close_pages(const std::vector<int>& ids, bool& destroyed) {
    // Ids not in the table are skipped; destroyed ends with the outcome for the last page that was
    // found.
    for (const int id : ids) {
        const TCefBrowserWrapper* page = FBrowserDic.Find(id);
        if (!page) continue;
        const ICefBrowser browser = page->Browser();
        FClosedURL.push_back(browser.GetMainFrame().GetUrl());
        browser.StopLoad();
        const ICefBrowserHost host = browser.GetHost();
        destroyed = host && ::DestroyWindow(host.GetWindowHandle());
        FBrowserDic.Remove(id);
        TWebBJsExtention::PageClosed(id);
    }
}

// Ids are collected first, since close_pages removes pages from the table; the close events are
// raised only when asked for.
void TBrowserView::CloseAllBrowser(bool is_trig_close_page_event) {
    const std::lock_guard page_lock(*PageLocker); // before the closed-page list's
    const std::lock_guard closed_lock(*ClosedUrlLocker);
    std::vector<int> ids;
    for (const auto& [id, page] : FBrowserDic.Items()) ids.push_back(id);
    int show_id = -1;
    if (is_trig_close_page_event) FEvents->OnBeforeCloseBrowser(ids, CLOSETYPE_DEFAULT, show_id);
    bool destroyed = false;
    close_pages(ids, destroyed);
    if (is_trig_close_page_event) FEvents->OnCloseBrowser(ids, show_id);
    // With both locks still held, a WM_CLOSE sent here is handled while they are held.
    send_wm_close_when_empty();
}

// Unlike CloseAllBrowser the events are always raised, and no WM_CLOSE is sent; with no other
// pages the result is false.
bool TBrowserView::CloseAllOtherBrowser(int browser_id) {
    const std::lock_guard page_lock(*PageLocker); // before the closed-page list's
    const std::lock_guard closed_lock(*ClosedUrlLocker);
    std::vector<int> ids;
    for (const auto& [id, page] : FBrowserDic.Items()) {
        if (id != browser_id) ids.push_back(id);
    }
    int show_id = browser_id;
    FEvents->OnBeforeCloseBrowser(ids, CLOSETYPE_DEFAULT, show_id);
    bool destroyed = false;
    close_pages(ids, destroyed);
    FEvents->OnCloseBrowser(ids, -1);
    return destroyed;
}

// An unknown id leaves browser empty, and the overload then does nothing.
void TBrowserView::CopyBrowser(int browser_id) {
    ICefBrowser browser;
    {
        const std::lock_guard lock(*PageLocker);
        if (const TCefBrowserWrapper* page = FBrowserDic.Find(browser_id)) browser = page->Browser();
    }
    CopyBrowser(browser);
}

void TBrowserView::CopyBrowser(const ICefBrowser& browser) {
    if (browser) NewBrowser(browser.GetMainFrame().GetUrl());
}

// Entries are appended on close and taken from the front here, so the oldest closed page is
// reopened first; an empty list does nothing.
void TBrowserView::ReOpenClosedPage() {
    String url;
    {
        const std::lock_guard lock(*ClosedUrlLocker);
        if (FClosedURL.empty()) return;
        url = FClosedURL.front();
        FClosedURL.erase(FClosedURL.begin());
    }
    NewBrowser(url);
}

void TBrowserView::GoBack() {
    if (FActiveBrowser) FActiveBrowser.GoBack();
}

void TBrowserView::GoForward() {
    if (FActiveBrowser) FActiveBrowser.GoForward();
}

// SetActiveBrowser afterwards refreshes the cached window handle and gives the page focus again.
void TBrowserView::Reload() {
    if (!FActiveBrowser) return;
    FActiveBrowser.Reload();
    SetActiveBrowser(FActiveBrowser);
}

void TBrowserView::ReloadIgnoreCache() {
    if (!FActiveBrowser) return;
    FActiveBrowser.ReloadIgnoreCache();
    SetActiveBrowser(FActiveBrowser);
}

void TBrowserView::StopLoad() {
    if (!FActiveBrowser) return;
    FActiveBrowser.StopLoad();
    SetActiveBrowser(FActiveBrowser);
}

void TBrowserView::Print() {
    if (FActiveBrowser) FActiveBrowser.GetHost().Print();
}

void TBrowserView::ExecuteJavaScript(const String& code) {
    if (FActiveBrowser) FActiveBrowser.GetMainFrame().ExecuteJavaScript(code, u"about:blank", 0);
}

void TBrowserView::DownloadFile(const String& file_url) {
    if (FActiveBrowser) FActiveBrowser.GetHost().StartDownload(file_url);
}

void TBrowserView::GetSourceInNewPage() {
    if (FActiveBrowser) NewBrowser(u"view-source:" + FActiveBrowser.GetMainFrame().GetUrl());
}

// The callback holds its own references to the event and to the shared store, so a reply after a
// timeout, or after the view is gone, still lands safely in memory that exists.
bool TBrowserView::GetSource(String& SourceText, DWORD TimeOut) {
    bool arrived = false;
    if (FActiveBrowser) {
        // The visit may come after this call has given up, or after the view has gone.
        const auto done = std::make_shared<TEvent>(true, false);
        const std::shared_ptr<web_code> code = FWebCode;
        FActiveBrowser.GetMainFrame().GetSource(make_engine_object<web_code_visitor>([done, code](const String& t) {
            {
                const std::lock_guard lock(code->lock);
                code->text = t;
            }
            done->SetEvent();
        }));
        // arrived is true only when the visit signalled within TimeOut.
        arrived = WaitForReply(done->Handle(), TimeOut) == TWaitResult::wrSignaled;
    }
    // Read even after a timeout or with no active page, so the text is what the last delivery
    // stored, empty before any.
    const std::lock_guard lock(FWebCode->lock);
    SourceText = FWebCode->text;
    return arrived;
}

// Always false; the output string is left untouched.
bool TBrowserView::GetText(String&, DWORD) { return false; }

// Throws unless the engine runs in single-process mode; with no active page nothing runs and
// nothing is thrown.
void TBrowserView::RunInRenderProcess(const TRenderProcessCallbackA& AProc, void* data) {
    if (!WebBApp->CefSingleProcess()) throw Exception(u"暂时只支持单进程模式");
    if (FActiveBrowser) send_run_in_render(FActiveBrowser, AProc, data);
}

// Steps up by one whole level while below 9: at 8 it goes to 9, at 9 nothing changes.
void TBrowserView::AddZoomLevel() {
    if (!FActiveBrowser) return;
    const ICefBrowserHost host = FActiveBrowser.GetHost();
    if (const double level = host.GetZoomLevel(); level < highest_zoom_level) host.SetZoomLevel(level + 1);
}

// Steps down by one while above -6: at -5 it goes to -6, at -6 nothing changes.
void TBrowserView::ReduceZoomLevel() {
    if (!FActiveBrowser) return;
    const ICefBrowserHost host = FActiveBrowser.GetHost();
    if (const double level = host.GetZoomLevel(); level > lowest_zoom_level) host.SetZoomLevel(level - 1);
}

void TBrowserView::ResetZoomLevel() {
    if (FActiveBrowser) FActiveBrowser.GetHost().SetZoomLevel(0);
}

String TBrowserView::ZoomLevel() const {
    if (!FActiveBrowser) return {};
    const double level = FActiveBrowser.GetHost().GetZoomLevel();
    for (int step = lowest_zoom_level; step <= highest_zoom_level; ++step) {
        if (level == step) return zoom_texts[static_cast<size_t>(step - lowest_zoom_level)];
    }
    return FloatToStr(level);
}

// Ids are taken and the table emptied under the lock; PageClosed is called after it is released.
void TBrowserView::ClearPages() {
    std::vector<int> ids;
    {
        const std::lock_guard lock(*PageLocker);
        for (const auto& [id, page] : FBrowserDic.Items()) ids.push_back(id);
        FBrowserDic.Clear();
    }
    // Replies for these pages came through this view; calls of other views' bridges stop waiting.
    for (const int id : ids) TWebBJsExtention::PageClosed(id);
    // Callbacks the engine still makes for the pages raise nothing from here on.
    FSinkLink->clear();
    if (FHandler) {
        // The handler's own handlers are released before the reference is dropped; the next
        // NewBrowser creates a fresh handler.
        engine_impl<TWebBHandler>(FHandler.get())->ReleaseHandlers();
        FHandler.reset();
    }
}

// --- State

bool TBrowserView::Empty() const {
    // True with no active page even when the table holds pages.
    if (!FActiveBrowser) return true;
    const std::lock_guard lock(*PageLocker);
    return FBrowserDic.Count() == 0;
}

int TBrowserView::BrowserCount() const {
    const std::lock_guard lock(*PageLocker);
    return FBrowserDic.Count();
}

int TBrowserView::ClosedUrlCount() const {
    const std::lock_guard lock(*ClosedUrlLocker);
    return static_cast<int>(FClosedURL.size());
}

String TBrowserView::Title() const {
    const std::lock_guard lock(*PageLocker);
    const TCefBrowserWrapper* page = FActiveBrowser ? FBrowserDic.Find(FActiveBrowserId) : nullptr;
    return page ? page->LastTitle() : String();
}

String TBrowserView::Url() const { return FActiveBrowser ? FActiveBrowser.GetMainFrame().GetUrl() : String(); }

// The lock covers only the lookup; the pointer is returned after the lock is released.
TCefBrowserWrapper* TBrowserView::BrowserWrappers(int browser_id) const {
    const std::lock_guard lock(*PageLocker);
    return FBrowserDic.Find(browser_id);
}

// --- Messages

void TBrowserView::ResizeActiveBrowser() {
    // Does nothing until a page with a window is active; the engine is told a move starts before
    // the page window is resized to the client area.
    if (!FActiveBrowser || !FActiveBrowserWinHandle) return;
    const ICefBrowserHost host = FActiveBrowser.GetHost();
    if (host) host.NotifyMoveOrResizeStarted();
    RECT r{};
    ::GetClientRect(Handle(), &r);
    HDWP pos = ::BeginDeferWindowPos(1);
    pos = ::DeferWindowPos(pos, FActiveBrowserWinHandle, nullptr, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, SWP_NOZORDER);
    ::EndDeferWindowPos(pos);
}

// WM_SIZE lets the base class size the view first, then fits the active page to it.
void TBrowserView::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_SIZE:
        TWinControl::WndProc(Message);
        ResizeActiveBrowser();
        return;
    // With a page shown, the erase is reported done without painting, so the view's background is
    // not drawn under the page.
    case WM_ERASEBKGND:
        if (!FActiveBrowser) TWinControl::WndProc(Message);
        else Message.Result = 1;
        return;
    // Arrows and characters stay with the view instead of moving dialog focus.
    case WM_GETDLGCODE:
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    // Return, Escape and the arrows get the base handling; every other special key is claimed by
    // answering 1.
    case CM_WANTSPECIALKEY:
        switch (Message.WParam) {
        case VK_RETURN: case VK_ESCAPE: case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
            TWinControl::WndProc(Message);
            return;
        default:
            Message.Result = 1;
            return;
        }
    default:
        // Only messages from WM_USER + 1 to WM_USER + 52 are tried as page messages; one the view
        // declines goes on to the base class.
        if (Message.Msg > WM_USER && Message.Msg <= WM_USER + 52 && dispatch_page_message(Message)) return;
        TWinControl::WndProc(Message);
    }
}

// The engine callbacks carried here; false for a message the view leaves to the default handling.
bool TBrowserView::dispatch_page_message(TMessage& Message) {
    if (FDestroying) return true; // answered 0: the pages are going
    const UINT n = Message.Msg;
    // Left to the default handling.
    if (n == view_msg::fullscreen_change) return false;
    // Focuses the view only when it can take focus; carries no browser, so it is handled before
    // WParam is read.
    if (n == view_msg::focus_view) {
        if (CanFocus()) SetFocus();
        return true;
    }
    // A copy of the sender's reference: the page stays valid however the handling ends.
    const ICefBrowser browser = *reinterpret_cast<const ICefBrowser*>(Message.WParam);
    const LPARAM l = Message.LParam;
    IWebBrowser& events = *FEvents;
    // Copies the String the sender passed by address, for the address, title and status messages.
    const auto text = [l] { return *reinterpret_cast<const String*>(l); };
    Message.Result = 0;
    switch (n) {
    // The three low bits are passed on as separate flags: bits 5 gives the first and third true,
    // the second false.
    case view_msg::loading_state: {
        const int bits = static_cast<int>(l);
        {
            const std::lock_guard lock(*PageLocker);
            if (TCefBrowserWrapper* page = FBrowserDic.Find(browser.GetIdentifier())) page->SetLoadingState(bits);
        }
        if (browser.GetIdentifier() == FActiveBrowserId) FLoadingState = bits;
        events.OnLoadingStateChange(browser, bits & 1, bits & 2, bits & 4);
        return true;
    }
    // Answered 0 with no event raised.
    case view_msg::popup_check: return true;
    case view_msg::before_popup: {
        auto& r = *reinterpret_cast<popup_record*>(l);
        events.OnBeforePopup(browser, *r.frame, *r.targetUrl, *r.targetFrameName, r.targetDisposition, r.userGesture,
                             *r.popupFeatures, *r.window_info, r.client, *r.settings, *r.noJavascriptAccess, *r.Cancel,
                             r.CancelDefaultEvent);
        // The view's own popup setup runs only when the handler left CancelDefaultEvent false.
        if (!r.CancelDefaultEvent) default_popup(*r.popupFeatures, *r.window_info);
        return true;
    }
    // Shown before it is added, so ShowBrowser finds no entry and does not report an address or
    // title for a new page.
    case view_msg::after_created:
        ShowBrowser(browser);
        {
            const std::lock_guard lock(*PageLocker);
            FBrowserDic.Add(browser);
        }
        events.OnAddBrowser(browser);
        return true;
    case view_msg::load_start:
        // Runs the WM_SIZE branch so the page fits the view as loading starts; load_end does the
        // same.
        Perform(WM_SIZE, 0, 0);
        events.OnLoadStart(browser, *reinterpret_cast<const ICefFrame*>(l));
        return true;
    case view_msg::load_end: {
        const auto& r = *reinterpret_cast<const load_end_record*>(l);
        Perform(WM_SIZE, 0, 0);
        events.OnLoadEnd(browser, *r.frame, r.httpStatusCode);
        return true;
    }
    case view_msg::load_error: {
        auto& r = *reinterpret_cast<load_error_record*>(l);
        events.OnLoadError(browser, *r.frame, r.errorCode, *r.errorText, *r.failed_url, r.CancelDefaultEvent);
        // Only when the handler left CancelDefaultEvent false; default_error_page then checks the
        // options.
        if (!r.CancelDefaultEvent) default_error_page(browser, r.errorCode, *r.failed_url);
        return true;
    }
    case view_msg::got_focus: {
        bool cancel = false;
        events.OnGotFocus(browser, cancel);
        if (cancel) return true;
        // A pending activation takes up one got_focus; otherwise the view asks to be focused
        // through focus_view.
        if (FIsActivating) {
            FIsActivating = false;
        } else {
            Perform(view_msg::focus_view, 0, 0);
        }
        return true;
    }
    case view_msg::set_focus: {
        auto& r = *reinterpret_cast<set_focus_record*>(l);
        events.OnSetFocus(browser, *r.source, *r.Cancel, r.CancelDefaultEvent);
        return true;
    }
    case view_msg::take_focus:
        events.OnTakeFocus(browser, *reinterpret_cast<const bool*>(l));
        return true;
    case view_msg::before_context_menu: {
        const auto& r = *reinterpret_cast<const context_menu_record*>(l);
        events.OnBeforeContextMenu(browser, *r.frame, *r.params, *r.model);
        return true;
    }
    case view_msg::context_menu_dismissed:
        events.OnContextMenuDismissed(browser, *reinterpret_cast<const ICefFrame*>(l));
        return true;
    case view_msg::key_event: {
        auto& r = *reinterpret_cast<key_record*>(l);
        events.OnKeyEvent(browser, *r.event, r.osEvent, *r.Cancel);
        return true;
    }
    case view_msg::pre_key_event:
        pre_key(browser, *reinterpret_cast<pre_key_record*>(l));
        return true;
    case view_msg::download_updated: {
        const auto& r = *reinterpret_cast<const download_updated_record*>(l);
        events.OnDownloadUpdated(browser, *r.downloadItem, *r.callback);
        return true;
    }
    case view_msg::geolocation_request: {
        auto& r = *reinterpret_cast<geolocation_record*>(l);
        events.OnRequestGeolocationPermission(browser, *r.requestingUrl, r.requestId, *r.callback, *r.Cancel);
        return true;
    }
    case view_msg::geolocation_cancel:
        events.OnCancelGeolocationPermission(browser, *reinterpret_cast<const int*>(l));
        return true;
    case view_msg::reset_dialog_state:
        events.OnResetDialogState(browser);
        return true;
    case view_msg::dialog_closed:
        events.OnDialogClosed(browser);
        return true;
    case view_msg::drag_enter: {
        auto& r = *reinterpret_cast<drag_enter_record*>(l);
        events.OnDragEnter(browser, *r.dragData, *r.mask, *r.Cancel);
        return true;
    }
    case view_msg::context_menu_command: {
        auto& r = *reinterpret_cast<context_menu_command_record*>(l);
        events.OnContextMenuCommand(browser, *r.frame, *r.params, r.command_id, r.eventFlags, *r.result);
        return true;
    }
    case view_msg::file_dialog: {
        auto& r = *reinterpret_cast<file_dialog_record*>(l);
        events.OnFileDialog(browser, r.mode, *r.title, *r.defaultFilePath, *r.acceptFilters, r.selectedAcceptFilter,
                            *r.callback, *r.result);
        return true;
    }
    case view_msg::address_change:
    case view_msg::title_change: {
        const String value = text();
        const bool address = n == view_msg::address_change;
        {
            const std::lock_guard lock(*PageLocker);
            if (TCefBrowserWrapper* page = FBrowserDic.Find(browser.GetIdentifier())) {
                if (address) page->SetLastAddress(value);
                else page->SetLastTitle(value);
            }
        }
        // The view's own copy is kept only for the active page; other pages keep theirs in the
        // table.
        if (browser.GetIdentifier() == FActiveBrowserId) (address ? FLastAddress : FLastTitle) = value;
        events.OnStateChange(browser, address ? BrowserDataChange_Address : BrowserDataChange_Title, value);
        return true;
    }
    case view_msg::status_message:
        events.OnStateChange(browser, BrowserDataChange_StatusMessage, text());
        return true;
    case view_msg::console_message: {
        auto& r = *reinterpret_cast<console_record*>(l);
        events.OnConsoleMessage(browser, *r.message, *r.source, r.line, *r.result);
        return true;
    }
    case view_msg::tooltip: {
        auto& r = *reinterpret_cast<tooltip_record*>(l);
        events.OnTooltip(browser, *r.text, *r.result);
        return true;
    }
    case view_msg::before_download: {
        auto& r = *reinterpret_cast<before_download_record*>(l);
        events.OnBeforeDownload(browser, *r.downloadItem, *r.suggested_name, *r.callback, r.CancelDefaultEvent);
        if (!r.CancelDefaultEvent) default_download(*r.suggested_name, *r.callback);
        return true;
    }
    case view_msg::jsdialog: {
        auto& r = *reinterpret_cast<jsdialog_record*>(l);
        events.OnJsdialog(browser, *r.originUrl, r.dialogType, *r.messageText, *r.defaultPromptText, *r.callback,
                          *r.suppressMessage, *r.result, r.CancelDefaultEvent);
        if (!r.CancelDefaultEvent) default_script_dialog(r);
        return true;
    }
    case view_msg::before_unload: {
        auto& r = *reinterpret_cast<before_unload_record*>(l);
        events.OnBeforeUnloadDialog(browser, *r.messageText, r.isReload, *r.callback, *r.result, r.CancelDefaultEvent);
        if (!r.CancelDefaultEvent) default_leave_page(r);
        return true;
    }
    case view_msg::do_close:
        *reinterpret_cast<bool*>(l) = CloseBrowserInternal(browser.GetIdentifier(), -1, CLOSETYPE_JS);
        return true;
    case view_msg::before_close: return true;
    case view_msg::auth_credentials: {
        auto& r = *reinterpret_cast<auth_record*>(l);
        events.OnGetAuthCredentials(browser, *r.frame, r.isProxy, *r.host, r.port, *r.realm, *r.scheme, *r.callback,
                                    r.CancelDefaultEvent);
        if (!r.CancelDefaultEvent) default_authentication(*r.callback);
        return true;
    }
    case view_msg::show_devtools:
        // Devtools open only when options exist and allow them.
        if (FWebBOptions && FWebBOptions->DevToolsEnable()) events.ShowDevTools(browser);
        return true;
    case view_msg::reload_ignore_cache:
        ReloadIgnoreCache();
        return true;
    case view_msg::search_text:
        SearchText();
        return true;
    case view_msg::script_reply: {
        const auto& r = *reinterpret_cast<const script_reply_record*>(l);
        FJsExtention->UnRegisterHandler(*r.identifier, *r.errorText, list_entry_value(*r.value, 1));
        return true;
    }
    case view_msg::favicon_change:
        // The stored favicon changes only when the chosen address is non-empty and new.
        choose_favicon(browser, *reinterpret_cast<const std::vector<String>*>(l));
        return true;
    default:
        // False sends the message on to the base class.
        return false;
    }
}

// --- Default behaviour

// The event for the page that sent the keys, then the program's own keys for the active page.
void TBrowserView::pre_key(const ICefBrowser& browser, pre_key_record& r) {
    // The handler runs first; setting CancelDefaultEvent stops all of the program's own keys for
    // this event.
    FEvents->OnPreKeyEvent(browser, *r.event, r.osEvent, *r.isKeyboardShortcut, *r.Cancel, r.CancelDefaultEvent);
    if (r.CancelDefaultEvent) return;
    switch (built_in_key_of(*r.event)) {
    case built_in_key::show_devtools:
        // Devtools open for the active page, which may not be the page that sent the key.
        if (FActiveBrowser && FWebBOptions && FWebBOptions->DevToolsEnable()) FEvents->ShowDevTools(FActiveBrowser);
        break;
    case built_in_key::reload_ignore_cache: ReloadIgnoreCache(); break;
    case built_in_key::search_text: SearchText(); break;
    // Marks the key as handled, so it goes no further.
    case built_in_key::consume: *r.Cancel = true; break;
    case built_in_key::none: break;
    }
}

// The features' position and size are copied in, and the popup's window gets the view as parent
// and the page style.
void TBrowserView::default_popup(const cef_popup_features_t& features, cef_window_info_t& window) {
    // The popup becomes a page of this view; the engine reports it like any new page.
    window.x = features.x;
    window.y = features.y;
    window.width = features.width;
    window.height = features.height;
    window.style = page_style;
    window.parent_window = Handle();
}

void TBrowserView::default_error_page(const ICefBrowser& browser, int errorCode, const String& failed_url) {
    // No page is shown when options are missing, error pages are off, or the error says the user
    // aborted.
    if (!FWebBOptions || !FWebBOptions->ShowLoadError() || TCefErrorManager::IsUserAborted(errorCode)) return;
    String body = u"<h2>Failed to load URL " + html_escaped(failed_url) + u" with error " + IntToStr(errorCode) + u"</h2>";
    String name, description;
    // Name and description are added only when an error manager exists and knows the code.
    if (CefErrorManager && CefErrorManager->GetErrorDescription(errorCode, name, description)) {
        body += u"<p>Error Name: " + html_escaped(name) + u"</p>";
        body += u"<p>Error Description: " + html_escaped(description) + u"</p>";
    }
    // Loaded under the failed address, so the page's address stays the one that failed.
    browser.GetMainFrame().LoadString(u"<html><body>" + body + u"</body></html>", failed_url);
}

void TBrowserView::default_script_dialog(const jsdialog_record& r) {
    // The origin address is part of the caption of the confirm and prompt boxes.
    const String caption = *r.originUrl + u" 上的网页显示";
    switch (r.dialogType) {
    // suppressMessage true and result false: the engine shows nothing of its own; ShowMessage
    // returns once closed.
    case JSDIALOGTYPE_ALERT:
        // The engine shows nothing of its own; the page's script goes on once the box is closed.
        *r.suppressMessage = true;
        *r.result = false;
        ShowMessage(*r.messageText);
        return;
    // result true tells the engine the dialog is handled here; the callback gets whether OK was
    // pressed and an empty text.
    case JSDIALOGTYPE_CONFIRM: {
        *r.suppressMessage = false;
        *r.result = true;
        const bool ok = ::MessageBoxW(Handle(), wide(*r.messageText), wide(caption), MB_OKCANCEL) == IDOK;
        r.callback->Cont(ok, u"");
        return;
    }
    case JSDIALOGTYPE_PROMPT: {
        *r.suppressMessage = false;
        *r.result = true;
        // InputQuery edits value in place, starting from the page's default text, and the callback
        // gets it with the OK flag.
        String value = *r.defaultPromptText;
        const bool ok = InputQuery(caption, *r.messageText, value);
        r.callback->Cont(ok, value);
        return;
    }
    }
}

void TBrowserView::default_leave_page(const before_unload_record& r) {
    // The page's message is followed by a line asking the user to confirm leaving.
    const String text = *r.messageText + u"\r\n确定要离开此页吗？";
    const bool ok = ::MessageBoxW(Handle(), wide(text), L"确认导航", MB_OKCANCEL) == IDOK;
    // OK lets the page go; Cancel keeps it.
    r.callback->Cont(ok, u"");
    // Answered here: the engine must not ask again with its own dialog.
    *r.result = true;
}

void TBrowserView::default_authentication(const ICefAuthCallback& callback) {
    // The unique_ptr owns the form, so it is freed whichever branch runs.
    const std::unique_ptr<TPasswordDlg> dialog(CreateForm<TPasswordDlg>(nullptr));
    if (dialog->ShowModal() == mrOk) {
        callback.Cont(dialog->edtusername->Text(), dialog->edtPassword->Text());
    } else {
        // Left pending, the request would wait until the page goes.
        callback.Cancel();
    }
}

void TBrowserView::default_download(const String& suggested_name, const ICefBeforeDownloadCallback& callback) {
    // Without options, or with AutoDown off, the engine's own save dialog is used.
    if (!FWebBOptions || !FWebBOptions->AutoDown()) {
        // The engine asks the user where to save, offering the suggested name.
        callback.Cont(u"", true);
        return;
    }
    const String folder = FWebBOptions->DownLoadPath();
    // A missing folder is created one level deep only; the folder and file name are joined with no
    // separator added, so DownLoadPath must end with one.
    if (!DirectoryExists(folder)) ::CreateDirectoryW(wide(folder), nullptr);
    // false: the file is saved to the unique path without asking the user.
    callback.Cont(UniqueDownloadName(folder + plain_download_name(suggested_name)), false);
}

void TBrowserView::choose_favicon(const ICefBrowser& browser, const std::vector<String>& urls) {
    // Chosen before the lock is taken; only the table lookup and update run under it.
    const String address = favicon_address(urls);
    const std::lock_guard lock(*PageLocker);
    TCefBrowserWrapper* page = FBrowserDic.Find(browser.GetIdentifier());
    if (page && !address.empty() && address != page->LastFavUrl()) page->SetLastFavUrl(address);
}

} // namespace kq
