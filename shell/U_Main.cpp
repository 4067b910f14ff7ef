/*
 * Runs the main window: it registers Control-key zoom hot keys and the engine's cookie store when
 * the form is created, and releases them when it closes. Zoom requests from hot keys and from
 * Control with the mouse wheel go to the browser. A tab and a page are linked only through the
 * tab's Tag, which holds the browser identifier. Engine events (new page, closed page, title,
 * loading state) update the matching tab, and tab strip events (activate, add, close) drive the
 * browser. Closing a tab goes through CloseTab, which picks the next page and sets FClosingTab
 * while the engine closes the old one.
 */
#include "shell/U_Main.h"

#include "browser/WebB.Core.WebBrowser.h"
#include "framework/Files.h"
#include "framework/Handles.h"
#include "framework/ImageLists.h"
#include "framework/Properties.h"
#include "skin/uSkinButton.h"
#include "skin/uSkinForm.h"
#include "skin/uSkinNCButton.h"
#include "skin/uSkinNCLabel.h"
#include "skin/uSkinPanel.h"
#include "tabs/PageTabs.h"

#include <algorithm>
#include <iterator>

namespace kq {

namespace {

// The only web address built into the program.
constexpr StringView home_page = u"http://www.tessaro-zb.com/";

// The engine's view-source item of its context menu.
constexpr int view_source_command = 132;

// Control with numeric plus, numeric minus, plus-and-equals and minus; all under one identifier.
constexpr UINT zoom_keys[] = {109, 107, 187, 189};

// The engine's cookie store, held from the window's creation to the module's shutdown.
struct main_state {
    // Empty when the engine has no global manager; FormCreate and FormClose check it before each
    // use.
    ICefCookieManager cookie_manager;
    String cookie_folder;
};

// A function-local static: it is built on the first call, and u_main_shutdown empties it before
// the module ends.
main_state& state() {
    static main_state s;
    return s;
}

// A tab that still counts: shown, and not on its way out of the strip.
bool counts(const TPageTab* tab) { return tab->Visible() && !tab->MarkedForDeletion(); }

} // namespace

TF_Main::TF_Main(TComponent* AOwner) : TForm(AOwner) {}

TF_Main::~TF_Main() = default;

// --- Creation and closing

void TF_Main::FormCreate(TObject*) {
    if (!::FindAtomW(L"WCTRL")) WCTRL = ::GlobalAddAtomW(L"WCTRL");
    // All four keys share the one identifier WCTRL, so WMHotKey tells them apart by the key in the
    // message rather than by the identifier.
    for (const UINT key : zoom_keys) ::RegisterHotKey(Handle(), WCTRL, MOD_CONTROL, key);

    main_state& s = state();
    // Cookies are kept in a "Cookies" folder next to the executable.
    s.cookie_folder = ExtractFilePath(Application->ExeName()) + u"Cookies";
    s.cookie_manager = ICefCookieManager::Global();
    if (s.cookie_manager) s.cookie_manager.SetStoragePath(s.cookie_folder, true);

    FClosing = false;
    // The home page is the first page, the default address, the page for the add button and the
    // page the last remaining tab reloads.
    FHomePage = String(home_page);
    CEFBrowser->AddPage(FHomePage);
    CEFBrowser->SetDefaultURL(FHomePage);
}

void TF_Main::FormClose(TObject*, TCloseAction&) {
    // Writes the cookies out to the store folder before the window goes.
    if (const main_state& s = state(); s.cookie_manager) s.cookie_manager.FlushStore();
    // Every registration under the identifier goes; one call takes one away.
    for (size_t i = 0; i < std::size(zoom_keys); ++i) ::UnregisterHotKey(Handle(), WCTRL);
    // std::exchange sets WCTRL to 0 as the atom is deleted, so a later close finds 0 and deletes
    // nothing.
    if (WCTRL) ::GlobalDeleteAtom(std::exchange(WCTRL, ATOM{0}));
}

// --- Zoom

void TF_Main::WndProc(TMessage& Message) {
    // Hot keys are handled here and never reach TForm's handling.
    if (Message.Msg == WM_HOTKEY) {
        WMHotKey(Message);
        return;
    }
    TForm::WndProc(Message);
}

void TF_Main::WMHotKey(TMessage& Message) {
    // A hot key's LParam holds the modifiers in its low word and the key in its high word; any
    // modifier word other than Control alone is ignored.
    if (LOWORD(Message.LParam) != MOD_CONTROL) return;
    switch (HIWORD(Message.LParam)) {
    case 107:
    case 187: CEFBrowser->AddZoomLevel(); break;
    case 109:
    case 189: CEFBrowser->ReduceZoomLevel(); break;
    default: break;
    }
}

void TF_Main::ApplicationEventsMessage(MSG& Msg, bool& Handled) {
    // The high byte of GetKeyState is nonzero while Control is down. Without Control the wheel
    // message passes on untouched, so the page scrolls as usual.
    if (Msg.message != WM_MOUSEWHEEL || (static_cast<std::uint16_t>(::GetKeyState(VK_CONTROL)) >> 8) == 0) return;
    Handled = true;
    // The wheel delta is the signed high word of wParam. For example, 120 zooms in, -120 zooms
    // out, and 5 does nothing but is still marked handled.
    const int delta = static_cast<std::int16_t>(HIWORD(Msg.wParam));
    if (delta > 8) {
        CEFBrowser->AddZoomLevel();
        ::Sleep(10);
    } else if (delta < -8) {
        CEFBrowser->ReduceZoomLevel();
        ::Sleep(10);
    }
}

// --- Navigation buttons

void TF_Main::btn4Click(TObject*) {
    // With no history to go to, a click does nothing.
    if (CEFBrowser->CanGoBack()) CEFBrowser->GoBack();
}

void TF_Main::btn5Click(TObject*) {
    if (CEFBrowser->CanGoForward()) CEFBrowser->GoForward();
}

void TF_Main::btn7Click(TObject*) { CEFBrowser->ReloadIgnoreCache(); }

// --- Pages

void TF_Main::CEFBrowserAddBrowser(const ICefBrowser& browser) {
    // The new tab's Tag is the page's browser identifier, and its caption stays "loading" until a
    // title change reaches CEFBrowserStateChange.
    TPageTab* tab = FPageTabs->Tabs().Add();
    tab->SetTag(browser.GetIdentifier());
    tab->SetCaption(u"loading");
    // Only the page the browser shows gets an active tab; pages opened in the background add
    // inactive tabs.
    if (tab->Tag() == CEFBrowser->ActiveBrowserId()) FPageTabs->SetActiveTab(tab);
}

// A page the engine or its script closed takes its tab along; the close button's own tab is the strip's.
void TF_Main::CEFBrowserCloseBrowser(const std::vector<int>& CloseBrowserIdArr, int) {
    for (const int id : CloseBrowserIdArr) {
        for (int i = 0; i < FPageTabs->Tabs().Count(); ++i) {
            TPageTab* tab = FPageTabs->Tabs().Items(i);
            // FClosingTab is skipped because the strip deletes that tab itself once Close returns
            // true; tabs already marked are on their way out.
            if (tab->Tag() != id || tab == FClosingTab || tab->MarkedForDeletion()) continue;
            FPageTabs->Tabs().DeleteTab(i, false);
            break;
        }
    }
    // After the deletions, the tab of whichever page the browser now shows becomes active.
    activate_tab_of_shown_page();
}

void TF_Main::CEFBrowserBeforeContextMenu(const ICefBrowser&, const ICefFrame&, const ICefContextMenuParams&,
                                          const ICefMenuModel& model) {
    model.Remove(view_source_command);
}

void TF_Main::CEFBrowserLoadEnd(const ICefBrowser& browser, const ICefFrame&, int) {
    if (TPageTab* tab = FindTabByBrowserId(browser.GetIdentifier()))
        tab->SetSpinnerState(TPageTabSpinnerState::tssNone);
}

void TF_Main::CEFBrowserLoadingStateChange(const ICefBrowser& browser, bool isLoading, bool, bool) {
    if (TPageTab* tab = FindTabByBrowserId(browser.GetIdentifier()))
        tab->SetSpinnerState(isLoading ? TPageTabSpinnerState::tssRenderedDownload : TPageTabSpinnerState::tssNone);
}

void TF_Main::CEFBrowserLoadStart(const ICefBrowser&, const ICefFrame&) {}

// Addresses of schemes the engine cannot handle go to the system.
void TF_Main::CEFBrowserProtocolExecution(const ICefBrowser&, const String&, bool& allowOsExecution) {
    allowOsExecution = true;
}

void TF_Main::CEFBrowserStateChange(const ICefBrowser& browser, TBrowserDataChangeKind Kind, const String& Value) {
    // Only title changes are used; every other kind is ignored.
    if (Kind != BrowserDataChange_Title) return;
    if (TPageTab* tab = FindTabByBrowserId(browser.GetIdentifier())) tab->SetCaption(Value);
}

// --- Tab strip

void TF_Main::FPageTabsActiveTabChanged(TObject*, TPageTab* ATab) {
    // A null tab, meaning no active tab, leaves the browser as it is.
    if (ATab) CEFBrowser->ShowBrowser(ATab->Tag());
}

void TF_Main::FPageTabsButtonAddClick(TObject*, bool& Handled) {
    // Handled keeps the strip from adding a tab of its own; the page's tab comes from
    // CEFBrowserAddBrowser.
    CEFBrowser->AddPage(FHomePage);
    Handled = true;
}

// Close is false when CloseTab keeps the last tab and reloads it instead.
void TF_Main::FPageTabsButtonCloseTabClick(TObject*, TPageTab* ATab, bool& Close) { Close = CloseTab(ATab); }

TPageTab* TF_Main::FindTabByBrowserId(int id) const {
    // A linear search that returns the first tab whose Tag matches, even a hidden or marked one;
    // it returns null if none matches.
    for (int i = 0; i < FPageTabs->Tabs().Count(); ++i) {
        if (TPageTab* tab = FPageTabs->Tabs().Items(i); tab->Tag() == id) return tab;
    }
    return nullptr;
}

// Tabs on their way out (a close still animating) and hidden ones do not count: the last tab that does
// stays and shows the home page, so the strip never ends empty over an empty view.
bool TF_Main::CloseTab(TPageTab* tab) {
    TPageTabsList& tabs = FPageTabs->Tabs();
    // In strip order, left holds the tabs that count plus the tab being closed, even if that tab
    // does not count.
    std::vector<TPageTab*> left;
    for (int i = 0; i < tabs.Count(); ++i) {
        if (TPageTab* t = tabs.Items(i); counts(t) || t == tab) left.push_back(t);
    }
    // For example, with a single counted tab, left has size 1: the home page reloads and the tab
    // stays, unless FClosing is set.
    if (left.size() <= 1 && !FClosing) {
        CEFBrowser->Load(FHomePage);
        return false;
    }
    // tab is always in left, so at is a valid index.
    const auto at = static_cast<size_t>(std::find(left.begin(), left.end(), tab) - left.begin());
    TPageTab* next = tabs.ActiveTab();
    // The active tab stays shown if it counts and is not the one closing; otherwise the right
    // neighbour is shown, or the left one for the last tab. For example, closing the active C of
    // A, B, C gives at = 2, so next is B.
    if (!next || next == tab || !counts(next)) next = at + 1 < left.size() ? left[at + 1] : left[at - 1];
    // Set for the length of CloseBrowser so that a close event fired inside it leaves this tab
    // alone; scope_exit clears it even if the call throws.
    FClosingTab = tab;
    const auto done = scope_exit([this] { FClosingTab = nullptr; });
    CEFBrowser->CloseBrowser(tab->Tag(), next->Tag());
    activate_tab_of_shown_page();
    return true;
}

void TF_Main::activate_tab_of_shown_page() {
    TPageTab* shown = FindTabByBrowserId(CEFBrowser->ActiveBrowserId());
    // Switches only when the shown page has a tab that counts and is not already active, so a tab
    // on its way out is never activated.
    if (shown && !shown->Active() && counts(shown)) FPageTabs->SetActiveTab(shown);
}

// --- Published

const property_table& TF_Main::PublishedProperties() const {
    // Built once, on top of the base table. It maps resource names to fields and handler names to
    // methods so the form reader can bind them.
    static const property_table table = property_table::of<TF_Main>(TForm::PublishedProperties())
        .field(u"SkinPanel1", &TF_Main::SkinPanel1)
        .field(u"SkinPanel2", &TF_Main::SkinPanel2)
        .field(u"btn7", &TF_Main::btn7)
        .field(u"btn5", &TF_Main::btn5)
        .field(u"btn4", &TF_Main::btn4)
        .field(u"FPageTabs", &TF_Main::FPageTabs)
        .field(u"CEFBrowser", &TF_Main::CEFBrowser)
        .field(u"SkinSystemButton1", &TF_Main::SkinSystemButton1)
        .field(u"btn1", &TF_Main::btn1)
        .field(u"nclbl1", &TF_Main::nclbl1)
        .field(u"sknfrm1", &TF_Main::sknfrm1)
        .field(u"ImageList4", &TF_Main::ImageList4)
        .field(u"ImageList3", &TF_Main::ImageList3)
        .field(u"ImageList2", &TF_Main::ImageList2)
        .field(u"ImageList1", &TF_Main::ImageList1)
        .field(u"ApplicationEvents", &TF_Main::ApplicationEvents)
        .string(u"HomePage", &TF_Main::HomePage, &TF_Main::SetHomePage)
        .method(u"FormCreate", &TF_Main::FormCreate)
        .method(u"FormClose", &TF_Main::FormClose)
        .method(u"ApplicationEventsMessage", &TF_Main::ApplicationEventsMessage)
        .method(u"btn4Click", &TF_Main::btn4Click)
        .method(u"btn5Click", &TF_Main::btn5Click)
        .method(u"btn7Click", &TF_Main::btn7Click)
        .method(u"CEFBrowserAddBrowser", &TF_Main::CEFBrowserAddBrowser)
        .method(u"CEFBrowserCloseBrowser", &TF_Main::CEFBrowserCloseBrowser)
        .method(u"CEFBrowserBeforeContextMenu", &TF_Main::CEFBrowserBeforeContextMenu)
        .method(u"CEFBrowserLoadEnd", &TF_Main::CEFBrowserLoadEnd)
        .method(u"CEFBrowserLoadingStateChange", &TF_Main::CEFBrowserLoadingStateChange)
        .method(u"CEFBrowserLoadStart", &TF_Main::CEFBrowserLoadStart)
        .method(u"CEFBrowserProtocolExecution", &TF_Main::CEFBrowserProtocolExecution)
        .method(u"CEFBrowserStateChange", &TF_Main::CEFBrowserStateChange)
        .method(u"FPageTabsActiveTabChanged", &TF_Main::FPageTabsActiveTabChanged)
        .method(u"FPageTabsButtonAddClick", &TF_Main::FPageTabsButtonAddClick)
        .method(u"FPageTabsButtonCloseTabClick", &TF_Main::FPageTabsButtonCloseTabClick);
    return table;
}

// --- Module start-up and shutdown

// The skin's classes are registered by the skin library's start-up.
void u_main_startup() {
    // Needed before the form resource is read, so that its TPageTabs and TWebBrowser components
    // can be created.
    register_class<TPageTabs>();
    register_class<TWebBrowser>();
}

void u_main_shutdown() {
    main_state& s = state();
    // Releases the manager here instead of leaving it to static destruction at program exit.
    s.cookie_manager = {};
    s.cookie_folder.clear();
}

} // namespace kq
