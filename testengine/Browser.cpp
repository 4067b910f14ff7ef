/*
 * Plays the browser engine's part for tests: each browser is a state object in an id-keyed table,
 * shown as a plain coloured window that prints its address. Navigation moves through a per-browser
 * history and, on the UI thread, calls the client's load and display handlers in the engine's
 * order. The browser, host and frame objects handed out fill the engine's function tables with
 * thunks into recording methods, and every wrapper made for one state shares that state.
 * Deliveries of page source and text go through a queue that a test can hold and release. Closing
 * runs from window destruction through before_close, which releases the client and drops the table
 * entry.
 */
#include "testengine/Browser.h"

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "testengine/ControlExports.h"
#include "testengine/Recorder.h"
#include "testengine/Runtime.h"
#include "testengine/StandinText.h"
#include "testengine/V8.h"
#include "testengine/Values.h"

#include <windows.h>

namespace kq::standin {

namespace {

// Registered by register_page_class, used by create and unregistered under the same name.
constexpr wchar_t page_class[] = L"KQStandinPage";

std::mutex browsers_lock; // guards browsers, next_id and titles
// Owns each live browser's state by id; an entry leaves in before_close or when
// close_remaining_browsers swaps the whole table out, while closures and wrappers that captured
// the state keep it alive.
std::map<int, std::shared_ptr<browser_state>> browsers;
// Ids start at 1, so a window whose user data is still 0 has no browser yet; page_proc relies on
// that.
int next_id = 1;
// Filled by standin_set_title; an address with no entry has itself as its title.
std::map<std::wstring, std::wstring> titles;

// For example, with no entry for "a" the title is "a".
std::wstring title_for(const std::wstring& url) {
    const std::lock_guard lock(browsers_lock);
    const auto it = titles.find(url);
    return it == titles.end() ? url : it->second;
}

// The detail follows the id after a space: id 3 with "force=1" records "browser=3 force=1"; with
// no detail just "browser=3".
void record_on(const browser_state& b, const char* name, const std::string& detail = {}) {
    record(name, "browser=" + std::to_string(b.id) + (detail.empty() ? "" : " " + detail));
}

// A test's hold on the deliveries of the pages' source and text (standin_hold_visits).
std::mutex visits_lock; // guards holding_visits and held_visits
// Set by standin_hold_visits with a nonzero argument, cleared by release_visits and
// drop_held_visits.
bool holding_visits = false;
std::vector<std::function<void()>> held_visits;

// Queues the delivery of a page's source or text for the UI thread, or keeps it while a test holds them.
// Nothing is kept once the engine has shut down: it drops what it kept then.
void deliver_visit(std::function<void()> visit) {
    const std::lock_guard lock(visits_lock);
    // A hold only counts while the engine runs; otherwise the visit is queued at once.
    if (holding_visits && engine_running()) {
        held_visits.push_back(std::move(visit));
    } else {
        post_ui(std::move(visit));
    }
}

// Ends the hold: what was kept is queued in the order it came, under the lock, so that no later delivery
// goes first. Answers how many were kept.
int release_visits() {
    const std::lock_guard lock(visits_lock);
    holding_visits = false;
    // Counted before the list is emptied; standin_hold_visits(0) returns this count.
    const int kept = static_cast<int>(held_visits.size());
    for (std::function<void()>& visit : held_visits) post_ui(std::move(visit));
    held_visits.clear();
    return kept;
}


// --- Navigation

// The engine's sequence for one navigation, run on the UI thread in one go.
void run_navigation(const std::shared_ptr<browser_state>& b, const std::wstring& url) {
    // A navigation queued before the browser closed is dropped here.
    if (b->closed) return;
    // The handlers are fetched per navigation and may be null, so each call below checks both the
    // handler and its function.
    auto load = client_handler(*b, &cef_client_t::get_load_handler, "cef_load_handler_t");
    auto display = client_handler(*b, &cef_client_t::get_display_handler, "cef_display_handler_t");
    // Back and forward come from the history: with three entries, index 1 gives back 1 and forward
    // 1; index 2 gives back 1 and forward 0.
    const auto state = [&](bool loading) {
        b->loading = loading;
        const int back = b->history_index > 0;
        const int forward = b->history_index + 1 < static_cast<int>(b->history.size());
        if (load && load->on_loading_state_change) load->on_loading_state_change(load.get(), browser_param(b), loading, back, forward);
    };
    // The engine's order: loading true, load start, address set and repainted, address change,
    // title change, load end, loading false.
    state(true);
    if (load && load->on_load_start) load->on_load_start(load.get(), browser_param(b), frame_param(b));
    // Set after on_load_start, so get_url called inside that callback still answers the previous
    // address.
    b->url = url;
    // Erasing and repainting shows the new address through WM_PAINT.
    if (b->window) ::InvalidateRect(b->window, nullptr, TRUE);
    // These strings borrow url and title, which both outlive every callback in this function.
    const cef_string_t address = borrowed(url);
    if (display && display->on_address_change) display->on_address_change(display.get(), browser_param(b), frame_param(b), &address);
    const std::wstring title = title_for(url);
    const cef_string_t title_text = borrowed(title);
    if (display && display->on_title_change) display->on_title_change(display.get(), browser_param(b), &title_text);
    // Every navigation ends with status 200.
    if (load && load->on_load_end) load->on_load_end(load.get(), browser_param(b), frame_param(b), 200);
    state(false);
}

// The index moves now while the address changes only when the queued navigation runs, so
// can_go_back and can_go_forward already reflect the new position. The index must lie within the
// history; it is not checked here.
void navigate_to_index(const std::shared_ptr<browser_state>& b, int index) {
    b->history_index = index;
    // Copied so the queued navigation does not depend on later changes to the history.
    const std::wstring url = b->history[static_cast<size_t>(index)];
    post_ui([b, url] { run_navigation(b, url); });
}

// Entries ahead of the current one are dropped before the new address is added: history a,b,c at
// index 0 loading d becomes a,d at index 1. At index -1 the history is emptied first.
void load(const std::shared_ptr<browser_state>& b, const std::wstring& url) {
    b->history.resize(static_cast<size_t>(b->history_index + 1));
    b->history.push_back(url);
    navigate_to_index(b, b->history_index + 1);
}

// --- Renderer

// Runs f(handler) on the renderer thread with the application's render-process handler, when it has one.
template <class F>
void in_renderer(F f) {
    // The handler is looked up when the task runs on the renderer thread, not when it is queued.
    post(TID_RENDERER, [f] {
        auto handler = get_handler(application(), &cef_app_t::get_render_process_handler,
                                   "cef_render_process_handler_t");
        // Without a render-process handler f is never called.
        if (handler) f(handler.get());
    });
}

// --- Life span

void close(const std::shared_ptr<browser_state>& b, bool force);

// Called through post_ui from create. The renderer's notice is only queued here, while
// on_after_created runs now on the calling thread.
void after_created(const std::shared_ptr<browser_state>& b) {
    in_renderer([b](cef_render_process_handler_t* h) {
        if (h->on_browser_created) h->on_browser_created(h, browser_param(b));
    });
    auto life = client_handler(*b, &cef_client_t::get_life_span_handler, "cef_life_span_handler_t");
    if (life && life->on_after_created) life->on_after_created(life.get(), browser_param(b));
}

// The closed flag makes this run once per browser; it is reached by a task posted from WM_DESTROY.
void before_close(const std::shared_ptr<browser_state>& b) {
    if (b->closed) return;
    b->closed = true;
    // A page's developer tools go with it.
    if (auto tools = b->devtools.lock()) close(tools, true);
    auto life = client_handler(*b, &cef_client_t::get_life_span_handler, "cef_life_span_handler_t");
    if (life && life->on_before_close) life->on_before_close(life.get(), browser_param(b));
    // The life-span handler's reference is dropped before the client is released.
    life.reset();
    // After this the client is gone: counted_client yields nothing and later handler lookups find
    // none.
    b->release_client();
    in_renderer([b](cef_render_process_handler_t* h) {
        if (h->on_browser_destroyed) h->on_browser_destroyed(h, browser_param(b));
    });
    // Erased last, so find_browser fails from here on and page_proc no longer finds this browser.
    const std::lock_guard lock(browsers_lock);
    browsers.erase(b->id);
}

// Asks the client first unless forced; the engine then destroys the window, which closes the browser.
void close(const std::shared_ptr<browser_state>& b, bool force) {
    // Nothing once closed, or once WM_DESTROY has cleared the window.
    if (b->closed || !b->window) return;
    if (!force) {
        auto life = client_handler(*b, &cef_client_t::get_life_span_handler, "cef_life_span_handler_t");
        // A nonzero do_close keeps the window; the client is then expected to close it itself.
        if (life && life->do_close && life->do_close(life.get(), browser_param(b))) return;
    }
    // DestroyWindow sends WM_DESTROY to page_proc, which clears the window and posts before_close.
    if (b->window) ::DestroyWindow(b->window);
}

// --- Page window

COLORREF page_colour(int id) {
    // Six colours chosen by id: id 1 takes the first, id 7 takes the first again since (7-1)%6 is
    // 0.
    static constexpr COLORREF colours[] = {RGB(0xE5, 0x39, 0x35), RGB(0x43, 0xA0, 0x47), RGB(0x1E, 0x88, 0xE5),
                                           RGB(0xFD, 0xD8, 0x35), RGB(0x8E, 0x24, 0xAA), RGB(0x00, 0xAC, 0xC1)};
    return colours[static_cast<size_t>(id - 1) % std::size(colours)];
}

// The page's colour with its address in the top left corner.
void draw(HDC dc, RECT r, const browser_state& b) {
    // The brush is deleted right after the fill; the text is drawn without a background.
    HBRUSH brush = ::CreateSolidBrush(page_colour(b.id));
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    // r is a copy, so the 8-pixel inset only moves the text.
    r.left += 8;
    r.top += 8;
    ::DrawTextW(dc, b.url.c_str(), static_cast<int>(b.url.size()), &r, DT_LEFT | DT_TOP | DT_NOPREFIX);
}

LRESULT CALLBACK page_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        // The id is stored by create after CreateWindowExW returns, so messages sent during
        // creation read 0 and get default handling.
        const int id = static_cast<int>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        // Looked up on every message; once before_close has erased the browser, b is null and
        // painting falls to DefWindowProcW.
        std::shared_ptr<browser_state> b = id ? find_browser(id) : nullptr;
        switch (message) {
        case WM_PAINT: {
            if (!b) break;
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(window, &ps);
            RECT r;
            ::GetClientRect(window, &r);
            draw(dc, r, *b);
            ::EndPaint(window, &ps);
            return 0;
        }
        // WM_PRINTCLIENT passes the device context in wparam.
        case WM_PRINTCLIENT: {
            if (!b) break;
            RECT r;
            ::GetClientRect(window, &r);
            draw(reinterpret_cast<HDC>(wparam), r, *b);
            return 0;
        }
        // Claims the background as erased: draw fills the whole client area, so erasing it first
        // would only flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_DESTROY:
            // A destroyed window closes its browser.
            if (b) {
                // Cleared so close and get_window_handle see no window; before_close is posted
                // rather than run inside the destruction.
                b->window = nullptr;
                record_on(*b, "window_destroyed");
                post_ui([b] { before_close(b); });
            }
            break;
        default:
            break;
        }
    } catch (...) {
        record("exception", "page window");
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// --- Objects handed out

class browser_host;
class frame;
std::shared_ptr<browser_state> create(const cef_window_info_t* info, engine_ref<cef_client_t> client);
std::string creation_detail(const cef_window_info_t* info, const std::wstring& url);

// One wrapper around a browser's shared state; browser_param makes a new one on every call, so two
// wrappers for one browser differ as pointers and is_same compares their states.
class browser : public page_object<cef_browser_t> {
public:
    explicit browser(std::shared_ptr<browser_state> b) : page_object(std::move(b)) {
        cef_browser_t* c = cef();
        c->get_host = &engine_thunk<&browser::get_host>::call;
        c->can_go_back = &engine_thunk<&browser::can_go_back>::call;
        c->go_back = &engine_thunk<&browser::go_back>::call;
        c->can_go_forward = &engine_thunk<&browser::can_go_forward>::call;
        c->go_forward = &engine_thunk<&browser::go_forward>::call;
        c->is_loading = &engine_thunk<&browser::is_loading>::call;
        c->reload = &engine_thunk<&browser::reload>::call;
        c->reload_ignore_cache = &engine_thunk<&browser::reload_ignore_cache>::call;
        c->stop_load = &engine_thunk<&browser::stop_load>::call;
        c->get_identifier = &engine_thunk<&browser::get_identifier>::call;
        c->is_same = &engine_thunk<&browser::is_same>::call;
        c->is_popup = &engine_thunk<&browser::is_popup>::call;
        c->has_document = &engine_thunk<&browser::has_document>::call;
        c->get_main_frame = &engine_thunk<&browser::get_main_frame>::call;
        // There is one frame, so the focused frame is the main frame.
        c->get_focused_frame = &engine_thunk<&browser::get_main_frame>::call;
        c->get_frame_count = &engine_thunk<&browser::get_frame_count>::call;
        c->send_process_message = &engine_thunk<&browser::send_process_message>::call;
    }
    const char* kind() const noexcept override { return "cef_browser_t"; }
    const std::shared_ptr<browser_state>& state() const { return FState; }

private:
    cef_browser_host_t* get_host();
    int can_go_back() { return FState->history_index > 0; }
    int can_go_forward() { return FState->history_index + 1 < static_cast<int>(FState->history.size()); }
    void go_back() {
        record_on(*FState, "browser.go_back");
        // Recorded even when there is nothing to go back to.
        if (can_go_back()) navigate_to_index(FState, FState->history_index - 1);
    }
    void go_forward() {
        record_on(*FState, "browser.go_forward");
        if (can_go_forward()) navigate_to_index(FState, FState->history_index + 1);
    }
    int is_loading() { return FState->loading; }
    void reload() {
        record_on(*FState, "browser.reload");
        // Reloading repeats the current entry; ignoring the cache does the same.
        if (FState->history_index >= 0) navigate_to_index(FState, FState->history_index);
    }
    void reload_ignore_cache() {
        record_on(*FState, "browser.reload_ignore_cache");
        if (FState->history_index >= 0) navigate_to_index(FState, FState->history_index);
    }
    void stop_load() { record_on(*FState, "browser.stop_load"); }
    int get_identifier() { return FState->id; }
    int is_same(cef_browser_t* other) {
        // The reference passed in is adopted by o; a null other answers 0.
        engine_ref<cef_browser_t> o = engine_ref<cef_browser_t>::adopt(other);
        return o && static_cast<browser*>(owner_of(o.get()))->FState == FState;
    }
    int is_popup() { return FState->popup; }
    int has_document() { return FState->history_index >= 0; }
    cef_frame_t* get_main_frame() { return frame_param(FState); }
    // One main frame is all a browser has.
    size_t get_frame_count() { return 1; }
    int send_process_message(cef_process_id_t target, cef_process_message_t* message);
};

// The host side of the same shared state; browser::get_host makes a new one each call.
class browser_host : public page_object<cef_browser_host_t> {
public:
    explicit browser_host(std::shared_ptr<browser_state> b) : page_object(std::move(b)) {
        cef_browser_host_t* c = cef();
        c->get_browser = &engine_thunk<&browser_host::get_browser>::call;
        c->close_browser = &engine_thunk<&browser_host::close_browser>::call;
        c->set_focus = &engine_thunk<&browser_host::set_focus>::call;
        c->set_window_visibility = &engine_thunk<&browser_host::set_window_visibility>::call;
        c->get_window_handle = &engine_thunk<&browser_host::get_window_handle>::call;
        c->get_opener_window_handle = &engine_thunk<&browser_host::get_opener_window_handle>::call;
        c->get_client = &engine_thunk<&browser_host::get_client>::call;
        c->get_zoom_level = &engine_thunk<&browser_host::get_zoom_level>::call;
        c->set_zoom_level = &engine_thunk<&browser_host::set_zoom_level>::call;
        c->start_download = &engine_thunk<&browser_host::start_download>::call;
        c->print = &engine_thunk<&browser_host::print>::call;
        c->find = &engine_thunk<&browser_host::find>::call;
        c->stop_finding = &engine_thunk<&browser_host::stop_finding>::call;
        c->show_dev_tools = &engine_thunk<&browser_host::show_dev_tools>::call;
        c->close_dev_tools = &engine_thunk<&browser_host::close_dev_tools>::call;
        c->was_resized = &engine_thunk<&browser_host::was_resized>::call;
        c->notify_move_or_resize_started = &engine_thunk<&browser_host::notify_move_or_resize_started>::call;
        c->send_focus_event = &engine_thunk<&browser_host::send_focus_event>::call;
    }
    const char* kind() const noexcept override { return "cef_browser_host_t"; }

private:
    cef_browser_t* get_browser() { return browser_param(FState); }
    void close_browser(int force) {
        record_on(*FState, "host.close_browser", "force=" + std::to_string(force));
        // Closing is queued for the UI thread; a nonzero force skips the client's do_close.
        post_ui([b = FState, force] { close(b, force != 0); });
    }
    void set_focus(int focus) { record_on(*FState, "host.set_focus", std::to_string(focus)); }
    void set_window_visibility(int visible) {
        record_on(*FState, "host.set_window_visibility", std::to_string(visible));
    }
    HWND get_window_handle() { return FState->window; }
    HWND get_opener_window_handle() { return nullptr; }
    // A new counted reference passed to the caller; null once the client has been released.
    cef_client_t* get_client() { return FState->counted_client().pass(); }
    double get_zoom_level() { return FState->zoom; }
    void set_zoom_level(double level) {
        FState->zoom = level;
        record_on(*FState, "host.set_zoom_level", std::to_string(level));
    }
    void start_download(const cef_string_t* url) {
        record_on(*FState, "host.start_download", utf8_of(text_of(url)));
    }
    void print() { record_on(*FState, "host.print"); }
    void find(int identifier, const cef_string_t* text, int forward, int match_case, int find_next) {
        record_on(*FState, "host.find",
                  std::to_string(identifier) + " " + utf8_of(text_of(text)) + " " + std::to_string(forward) +
                      std::to_string(match_case) + std::to_string(find_next));
    }
    void stop_finding(int clear) { record_on(*FState, "host.stop_finding", std::to_string(clear)); }
    // The tools are a browser of their own, in a window made from the window information given.
    void show_dev_tools(const cef_window_info_t* info, cef_client_t* client, const cef_browser_settings_t*,
                        const cef_point_t*) {
        engine_ref<cef_client_t> c = engine_ref<cef_client_t>::adopt(client);
        const std::wstring name = info ? text_of(&info->window_name) : std::wstring();
        record_on(*FState, "host.show_dev_tools", creation_detail(info, L"") + " name=" + utf8_of(name));
        // The tools browser is made only on the UI thread and for an open page; otherwise the call
        // is only recorded. The state keeps the tools weakly, and the browsers table owns them.
        if (on_thread(TID_UI) && !FState->closed) FState->devtools = create(info, std::move(c));
    }
    void close_dev_tools() {
        record_on(*FState, "host.close_dev_tools");
        // Tools that are already gone are ignored; open ones are closed by force on the UI thread.
        if (auto tools = FState->devtools.lock()) post_ui([tools] { close(tools, true); });
    }
    void was_resized() { record_on(*FState, "host.was_resized"); }
    void notify_move_or_resize_started() { record_on(*FState, "host.notify_move_or_resize_started"); }
    void send_focus_event(int focus) { record_on(*FState, "host.send_focus_event", std::to_string(focus)); }
};

// The single frame of a browser, over the same shared state.
class frame : public page_object<cef_frame_t> {
public:
    explicit frame(std::shared_ptr<browser_state> b) : page_object(std::move(b)) {
        cef_frame_t* c = cef();
        c->is_valid = &engine_thunk<&frame::is_valid>::call;
        c->load_url = &engine_thunk<&frame::load_url>::call;
        c->load_string = &engine_thunk<&frame::load_string>::call;
        c->execute_java_script = &engine_thunk<&frame::execute_java_script>::call;
        c->is_main = &engine_thunk<&frame::is_main>::call;
        c->is_focused = &engine_thunk<&frame::is_main>::call;
        c->get_name = &engine_thunk<&frame::get_name>::call;
        c->get_identifier = &engine_thunk<&frame::get_identifier>::call;
        c->get_url = &engine_thunk<&frame::get_url>::call;
        c->get_browser = &engine_thunk<&frame::get_browser>::call;
        c->get_v8context = &engine_thunk<&frame::get_v8context>::call;
        c->get_source = &engine_thunk<&frame::get_source>::call;
        c->get_text = &engine_thunk<&frame::get_text>::call;
    }
    const char* kind() const noexcept override { return "cef_frame_t"; }

private:
    // Valid until before_close marks the browser closed.
    int is_valid() { return !FState->closed; }
    void load_url(const cef_string_t* url) {
        const std::wstring u = text_of(url);
        record_on(*FState, "frame.load_url", utf8_of(u));
        // Goes through the history like any navigation, dropping forward entries.
        load(FState, u);
    }
    void load_string(const cef_string_t* text, const cef_string_t* url) {
        // Only recorded; the page does not change.
        record_on(*FState, "frame.load_string", utf8_of(text_of(url)) + " " + utf8_of(text_of(text)));
    }
    void execute_java_script(const cef_string_t* code, const cef_string_t* url, int line) {
        // Only recorded; no script runs.
        record_on(*FState, "frame.execute_java_script",
                  utf8_of(text_of(url)) + ":" + std::to_string(line) + " " + utf8_of(text_of(code)));
    }
    int is_main() { return 1; }
    cef_string_userfree_t get_name() { return make_userfree(std::wstring()); }
    // The frame's identifier is the browser's id.
    int64 get_identifier() { return FState->id; }
    cef_string_userfree_t get_url() { return make_userfree(FState->url); }
    cef_browser_t* get_browser() { return browser_param(FState); }
    cef_v8context_t* get_v8context() { return make_v8context(FState); }
    // The page's source is its address in a document; its text is its title. Both arrive later on the
    // UI thread, as the engine delivers them.
    void get_source(cef_string_visitor_t* visitor) {
        visit_later("frame.get_source", visitor, L"<html><body>" + FState->url + L"</body></html>");
    }
    void get_text(cef_string_visitor_t* visitor) { visit_later("frame.get_text", visitor, title_for(FState->url)); }
    void visit_later(const char* name, cef_string_visitor_t* visitor, std::wstring text) {
        // The visitor sits in a shared pointer so the closure stays copyable for std::function and
        // keeps the visitor until it is delivered or dropped.
        auto v = std::make_shared<held<cef_string_visitor_t>>(engine_ref<cef_string_visitor_t>::adopt(visitor),
                                                              "cef_string_visitor_t");
        record_on(*FState, name);
        // Queued for the UI thread, or kept while a test holds the deliveries.
        deliver_visit([v, name, text = std::move(text)] {
            const cef_string_t t = borrowed(text);
            // A null visitor or one with no visit function is only recorded.
            if (v->get() && v->get()->visit) v->get()->visit(v->get(), &t);
            record("visitor.visit", name);
        });
    }
};

// A new host wrapper each call, detached to hand the caller its reference.
cef_browser_host_t* browser::get_host() { return make<browser_host>(FState).detach(); }

// Messages to the renderer reach the render-process handler on the renderer thread; messages to the
// browser reach the client on the UI thread.
int browser::send_process_message(cef_process_id_t target, cef_process_message_t* message) {
    // The message is adopted before the null check, so a null message answers 0 and nothing is
    // queued.
    auto m = std::make_shared<held<cef_process_message_t>>(engine_ref<cef_process_message_t>::adopt(message),
                                                           "cef_process_message_t");
    if (!message) return 0;
    const std::string name = utf8_of(message_name(message));
    record_on(*FState, "browser.send_process_message", (target == PID_RENDERER ? "to=renderer " : "to=browser ") + name);
    if (target == PID_RENDERER) {
        post(TID_RENDERER, [b = FState, m, name] {
            auto handler = get_handler(application(), &cef_app_t::get_render_process_handler,
                                       "cef_render_process_handler_t");
            // With no handler or no receiving function, handled is 0.
            const int handled = handler && handler->on_process_message_received
                                    ? handler->on_process_message_received(handler.get(), browser_param(b), PID_BROWSER, m->pass())
                                    : 0;
            record_on(*b, "renderer.process_message_received", name + " handled=" + std::to_string(handled));
            // The handler got its own reference through pass; this drops the one kept in m.
            m->reset();
        });
    } else {
        post_ui([b = FState, m, name] {
            int handled = 0;
            const engine_ref<cef_client_t> client = b->counted_client();
            if (client && client->on_process_message_received) {
                // The client is fetched when the task runs, so a browser closed meanwhile gets no
                // client call.
                handled = client->on_process_message_received(client.get(), browser_param(b), PID_RENDERER, m->pass());
            }
            record_on(*b, "client.process_message_received", name + " handled=" + std::to_string(handled));
            m->reset();
        });
    }
    // Answers 1 for every non-null message, before it has been delivered.
    return 1;
}

// The id and table entry come first, under the lock, so page_proc can find the browser as soon as
// the window carries its id.
std::shared_ptr<browser_state> create(const cef_window_info_t* info, engine_ref<cef_client_t> client) {
    auto b = std::make_shared<browser_state>();
    {
        const std::lock_guard lock(browsers_lock);
        b->id = next_id++;
        browsers[b->id] = b;
    }
    b->set_client(std::move(client));
    const std::wstring name = info ? text_of(&info->window_name) : std::wstring();
    // Without window information the window is overlapped, at 0,0 with no size, no parent and no
    // menu.
    b->window = ::CreateWindowExW(info ? info->ex_style : 0, page_class, name.c_str(),
                                  info ? info->style : WS_OVERLAPPEDWINDOW, info ? info->x : 0, info ? info->y : 0,
                                  info ? info->width : 0, info ? info->height : 0,
                                  info ? info->parent_window : nullptr, info ? info->menu : nullptr,
                                  module_instance(), nullptr);
    // If creation fails the window stays null and the browser stays in the table, where close does
    // nothing.
    if (b->window) ::SetWindowLongPtrW(b->window, GWLP_USERDATA, b->id);
    record("browser_created", "browser=" + std::to_string(b->id));
    // Creation notices are queued for the UI thread rather than sent now.
    post_ui([b] { after_created(b); });
    return b;
}

// For example "url=x style=10CF0000 rect=0,0,800,600"; without window information only the address
// part.
std::string creation_detail(const cef_window_info_t* info, const std::wstring& url) {
    if (!info) return "url=" + utf8_of(url);
    char style[16];
    // Eight upper-case hex digits, zero-padded; 16 bytes hold them and the terminator.
    std::snprintf(style, sizeof style, "%08lX", static_cast<unsigned long>(info->style));
    return "url=" + utf8_of(url) + " style=" + style + " rect=" + std::to_string(info->x) + "," +
           std::to_string(info->y) + "," + std::to_string(info->width) + "," + std::to_string(info->height);
}

} // namespace

void browser_state::set_client(engine_ref<cef_client_t> given) {
    // The held wrapper is built before the lock is taken.
    held<cef_client_t> client(std::move(given), "cef_client_t");
    const std::lock_guard lock(FClientLock);
    FClient = std::move(client);
}

engine_ref<cef_client_t> browser_state::counted_client() const {
    const std::lock_guard lock(FClientLock);
    // Answers a new counted reference from the kept client, or null when none is kept.
    return engine_ref<cef_client_t>::adopt(FClient.pass());
}

void browser_state::release_client() noexcept {
    // Declared before the lock, so the old client is released after the lock is dropped, outside
    // FClientLock.
    held<cef_client_t> gone;
    const std::lock_guard lock(FClientLock);
    gone = std::move(FClient);
}

// Null for an unknown id or a browser already closed.
std::shared_ptr<browser_state> find_browser(int id) {
    const std::lock_guard lock(browsers_lock);
    const auto it = browsers.find(id);
    return it == browsers.end() ? nullptr : it->second;
}

// Each call makes a new wrapper and hands over its reference.
cef_browser_t* browser_param(const std::shared_ptr<browser_state>& b) { return make<browser>(b).detach(); }
cef_frame_t* frame_param(const std::shared_ptr<browser_state>& b) { return make<frame>(b).detach(); }

void create_browser_from(const cef_window_info_t* info, engine_ref<cef_client_t> client, const std::wstring& url,
                         bool popup) {
    std::shared_ptr<browser_state> b = create(info, std::move(client));
    b->popup = popup;
    // With an empty address the browser is created with no history.
    if (!url.empty()) load(b, url);
}

// The table is emptied under the lock and the windows are destroyed outside it. Since the table is
// already empty, each WM_DESTROY finds no browser, so no before_close or client callback runs.
void close_remaining_browsers() {
    std::map<int, std::shared_ptr<browser_state>> left;
    {
        const std::lock_guard lock(browsers_lock);
        left.swap(browsers);
    }
    for (auto& [id, b] : left) {
        b->closed = true;
        b->release_client();
        // The window is cleared before it is destroyed.
        if (b->window) ::DestroyWindow(std::exchange(b->window, nullptr));
    }
}

// Clears every title and ends any hold, queuing what was kept.
void reset_page_tables() {
    {
        const std::lock_guard lock(browsers_lock);
        titles.clear();
    }
    release_visits();
}

// Unlike release_visits, this discards what was kept without delivering it.
void drop_held_visits() {
    std::vector<std::function<void()>> dropped; // released after the lock: a visitor's release runs client code
    const std::lock_guard lock(visits_lock);
    holding_visits = false;
    dropped.swap(held_visits);
}

int live_browser_count() {
    const std::lock_guard lock(browsers_lock);
    return static_cast<int>(browsers.size());
}

void register_page_class() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Redraws fully on resize; no background brush is set, since WM_ERASEBKGND is claimed.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &page_proc;
    wc.hInstance = module_instance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = page_class;
    ::RegisterClassExW(&wc);
}

void unregister_page_class() { ::UnregisterClassW(page_class, module_instance()); }

} // namespace kq::standin

using namespace kq::standin;

extern "C" {

// The client and request context are taken even when the engine is not running, which answers 0.
// The window information is copied and its name kept in a wide string, since the caller's strings
// need not outlive this call; the closure rebuilds the name from its own copy. Answering 1 comes
// before the browser exists.
int cef_browser_host_create_browser(const cef_window_info_t* info, cef_client_t* client, const cef_string_t* url,
                                    const cef_browser_settings_t*, cef_request_context_t* context) {
    kq::engine_ref<cef_client_t> c = kq::engine_ref<cef_client_t>::adopt(client);
    release_given(context);
    const std::wstring address = text_of(url);
    record("cef_browser_host_create_browser", creation_detail(info, address));
    if (!engine_running()) return 0;
    const cef_window_info_t copy = info ? *info : cef_window_info_t{};
    const std::wstring name = info ? text_of(&info->window_name) : std::wstring();
    // Mutable so the client reference can be moved into the new browser.
    post_ui([copy, name, c, address]() mutable {
        cef_window_info_t i = copy;
        i.window_name = borrowed(name);
        create_browser_from(&i, std::move(c), address, false);
    });
    return 1;
}

// Answers null unless the engine runs and the call is on the UI thread; the returned browser
// carries a new reference, and its first navigation is still queued.
cef_browser_t* cef_browser_host_create_browser_sync(const cef_window_info_t* info, cef_client_t* client,
                                                    const cef_string_t* url, const cef_browser_settings_t*,
                                                    cef_request_context_t* context) {
    kq::engine_ref<cef_client_t> c = kq::engine_ref<cef_client_t>::adopt(client);
    release_given(context);
    const std::wstring address = text_of(url);
    record("cef_browser_host_create_browser_sync", creation_detail(info, address));
    if (!engine_running() || !on_thread(TID_UI)) return nullptr;
    std::shared_ptr<browser_state> b = create(info, std::move(c));
    if (!address.empty()) load(b, address);
    return browser_param(b);
}

// A null address uses the empty key and a null title the empty title; an existing title is
// replaced.
void standin_set_title(const wchar_t* url, const wchar_t* title) {
    const std::lock_guard lock(browsers_lock);
    titles[url ? url : L""] = title ? title : L"";
}

// Zero ends the hold and answers how many were kept; nonzero starts or continues a hold and
// answers how many are already kept.
int standin_hold_visits(int hold) {
    if (!hold) return release_visits();
    const std::lock_guard lock(visits_lock);
    holding_visits = true;
    return static_cast<int>(held_visits.size());
}

} // extern "C"
