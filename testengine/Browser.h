#pragma once
// The stand-in's browsers.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/cef_capi.h"
#include "testengine/StandinObject.h"

// The stand-in's browsers: a Win32 child window each, a navigation history and the client's callbacks.
namespace kq::standin {

struct browser_state {
    int id = 0;
    HWND window = nullptr;       // UI thread only
    std::vector<std::wstring> history;
    int history_index = -1;
    std::wstring url;            // the committed address
    bool loading = false;
    std::atomic<bool> closed{false};
    double zoom = 0;
    bool popup = false;
    std::weak_ptr<browser_state> devtools; // the browser of this page's developer tools, while open

    // The client until the browser has closed. Callbacks on the engine's other threads call it while the UI
    // thread closes the browser, so each call holds a counted reference of its own, taken under the lock.
    void set_client(engine_ref<cef_client_t> given);
    engine_ref<cef_client_t> counted_client() const;
    // Lets the client go; the last reference goes outside the lock.
    void release_client() noexcept;

private:
    mutable std::mutex FClientLock;
    held<cef_client_t> FClient; // guarded by FClientLock
};

// An object of one browser (the browser itself, its host, frame, script context): it keeps the browser's
// state while it is referenced.
template <class CStruct>
class page_object : public standin_object<CStruct> {
protected:
    explicit page_object(std::shared_ptr<browser_state> b) : FState(std::move(b)) {}
    void release_resources() noexcept override { FState.reset(); }
    std::shared_ptr<browser_state> FState;
};

std::shared_ptr<browser_state> find_browser(int id);
// On the UI thread: a new browser with its window, loading url when it is not empty.
void create_browser_from(const cef_window_info_t* info, engine_ref<cef_client_t> client, const std::wstring& url,
                         bool popup);
void reset_page_tables();

// New counted references for a callback parameter or a getter's answer.
cef_browser_t* browser_param(const std::shared_ptr<browser_state>& b);
cef_frame_t* frame_param(const std::shared_ptr<browser_state>& b);

// The client's handler of one kind for a browser (none when it has none).
template <class G>
auto client_handler(const browser_state& b, G cef_client_t::*getter, const char* kind) {
    const engine_ref<cef_client_t> client = b.counted_client();
    return get_handler(client.get(), getter, kind);
}

} // namespace kq::standin
