/*
 * Stands in for the engine's process and thread entry points. cef_initialize builds an
 * engine_state holding the UI thread's id, the application object and two worker threads, io and
 * renderer, and publishes it through the atomic running pointer. post and run_on send tasks to the
 * UI queue or to a worker by thread id, and cef_do_message_loop_work drains the UI queue on the
 * thread that initialised. cef_shutdown takes the state back, stops the workers, drops queued UI
 * work and releases browsers and registrations. Posting before initialisation or after shutdown
 * does nothing, and each entry point records what it saw for the tests.
 */
#include "testengine/Runtime.h"
#include "testengine/Plugins.h"
#include "testengine/V8.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "testengine/ControlExports.h"
#include "testengine/Recorder.h"
#include "testengine/StandinObject.h"
#include "testengine/StandinText.h"

#include <windows.h>

namespace kq::standin {

namespace {

// The engine ran in this process: unloading the library then reports what the program left alive.
std::atomic<bool> ever_initialised{false};

// Keeps an exception from leaving a worker or the UI loop: it is swallowed and recorded under the
// current thread's name, and the loop goes on with its next task.
void run_guarded(const std::function<void()>& task) noexcept {
    try {
        task();
    } catch (...) {
        record("exception", thread_name());
    }
}

// A thread of the engine with its own queue.
class worker {
public:
    // The thread starts in the initialiser list and may run before the constructor returns;
    // FThread is declared last, so the lock, condition and queue it uses already exist. name must
    // outlive the thread's start, which the string literals passed here do.
    explicit worker(const char* name) : FThread([this, name] { run(name); }) {}
    worker(const worker&) = delete;
    worker& operator=(const worker&) = delete;
    // Destroying a worker stops and joins it, so tasks still queued run before the destructor
    // returns.
    ~worker() { stop(); }
    // Runs what is queued, then ends; what is posted afterwards is dropped with the worker.
    void stop() {
        {
            const std::lock_guard lock(FLock);
            // Set under the lock so the waiting thread cannot test its predicate, miss this change
            // and then sleep for good.
            FStopping = true;
        }
        FWake.notify_one();
        // The joinable check makes a second stop harmless: cef_shutdown stops each worker and the
        // destructor stops it again, finding nothing to join.
        if (FThread.joinable()) FThread.join();
    }
    void post(std::function<void()> task) {
        {
            const std::lock_guard lock(FLock);
            FQueue.push_back(std::move(task));
        }
        // Notifying after the lock is released lets the woken thread take the lock at once.
        FWake.notify_one();
    }
    // Read by cef_initialize right after construction; once the thread is joined this answers a
    // default id, which is why engine_state keeps its own copies.
    std::thread::id id() const noexcept { return FThread.get_id(); }

private:
    void run(const char* name) noexcept {
        set_thread_name(name);
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(FLock);
                FWake.wait(lock, [&] { return FStopping || !FQueue.empty(); });
                // Returns only on an empty queue, so after stop the tasks already queued still run
                // one by one before the thread ends.
                if (FQueue.empty()) return;
                // The task is moved out and the lock released before it runs, so a task may post
                // to its own worker without deadlock.
                task = std::move(FQueue.front());
                FQueue.pop_front();
            }
            run_guarded(task);
        }
    }

    std::mutex FLock; // guards FQueue and FStopping
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    bool FStopping = false;
    std::thread FThread;
};

// The workers live as long as the state: a thread that still sees the state may post to them.
struct engine_state {
    // A Win32 thread id, compared with GetCurrentThreadId, because the UI thread belongs to the
    // caller and has no std::thread.
    DWORD ui_thread = 0;
    std::thread::id io_thread, renderer_thread;
    // Keeps the application object referenced until the state is destroyed at the end of
    // cef_shutdown.
    held<cef_app_t> app;
    std::unique_ptr<worker> io;
    std::unique_ptr<worker> renderer;
};

// Set up and torn down on the UI thread; engine threads read it while the engine runs.
std::atomic<engine_state*> running{nullptr};

std::mutex ui_lock; // guards ui_queue
// Kept outside engine_state: post fills it, cef_do_message_loop_work drains it, and cef_shutdown
// swaps it out under the lock.
std::deque<std::function<void()>> ui_queue;
// Lets cef_do_message_loop_work refuse a call made from inside one of its own tasks.
bool in_loop_work = false; // UI thread only

// Answers the value of the first "type" switch, or an empty string when there is none;
// cef_execute_process takes empty to mean the browser process.
std::wstring process_type() {
    const command_line_text line = parse_command_line(::GetCommandLineW());
    for (const auto& [name, value] : line.switches) {
        if (name == L"type") return value;
    }
    return std::wstring();
}

// Lets the application adjust a command line, as the engine does before it reads its switches.
std::string process_command_line(cef_app_t* app, const std::wstring& type, const std::wstring& text) {
    // The application's hook sees the parsed line as an engine object and may change it; the text
    // returned is read back from that object after the hook.
    engine_ref<cef_command_line_t> line = make_command_line(parse_command_line(text));
    if (app && app->on_before_command_line_processing) {
        // Refers to type's storage, which lives for the whole call.
        const cef_string_t type_text = borrowed(type);
        app->on_before_command_line_processing(app, &type_text, line.pass());
    }
    return switches_text(command_line_of(line.get()));
}

// Renders the settings as "size=N name=value ..." in a fixed order, numbers as integers and
// strings as UTF-8; a size of 200 with single_process set starts "size=200 single_process=1".
std::string settings_text(const cef_settings_t& s) {
    std::string t = "size=" + std::to_string(s.size);
    // Widening to long long prints signed flags and the unsigned background_color alike, without a
    // sign change.
    const auto number = [&](const char* name, long long v) { t += std::string(" ") + name + "=" + std::to_string(v); };
    const auto text = [&](const char* name, const cef_string_t& v) {
        t += std::string(" ") + name + "=" + utf8_of(text_of(&v));
    };
    number("single_process", s.single_process);
    number("no_sandbox", s.no_sandbox);
    text("browser_subprocess_path", s.browser_subprocess_path);
    number("multi_threaded_message_loop", s.multi_threaded_message_loop);
    number("windowless_rendering_enabled", s.windowless_rendering_enabled);
    text("cache_path", s.cache_path);
    text("user_agent", s.user_agent);
    text("locale", s.locale);
    text("locales_dir_path", s.locales_dir_path);
    number("log_severity", s.log_severity);
    number("remote_debugging_port", s.remote_debugging_port);
    number("background_color", s.background_color);
    return t;
}

// With sub-processes the engine starts the program once more as its renderer, after the browser-process
// handler has seen the command line. STANDIN_RENDERER_ARGUMENTS adds arguments for a test program.
void launch_renderer() {
    wchar_t exe[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    command_line_text child;
    // The child is this same executable, started with --type=renderer so that its
    // cef_execute_process takes the subprocess path.
    child.program = std::wstring(exe, n);
    child.switches.emplace_back(L"type", L"renderer");
    engine_ref<cef_command_line_t> line = make_command_line(child);
    auto handler = get_handler(application(), &cef_app_t::get_browser_process_handler, "cef_browser_process_handler_t");
    if (handler && handler->on_before_child_process_launch) handler->on_before_child_process_launch(handler.get(), line.pass());
    // The handler's reference is let go before the process starts.
    handler.reset();
    child = command_line_of(line.get());
    std::wstring text = L"\"" + child.program + L"\"";
    // Switches print as "--name" when their value is empty and as "--name=value" otherwise, with
    // no quoting of values.
    for (const auto& [name, value] : child.switches) text += L" --" + name + (value.empty() ? L"" : L"=" + value);
    for (const std::wstring& a : child.arguments) text += L" " + a;
    wchar_t extra[1024];
    // GetEnvironmentVariableW answers 0 when the variable is unset and a size of at least 1024
    // when it does not fit, so only values of 1 to 1023 characters are appended.
    const DWORD extra_length = ::GetEnvironmentVariableW(L"STANDIN_RENDERER_ARGUMENTS", extra, 1024);
    if (extra_length > 0 && extra_length < 1024) text += L" " + std::wstring(extra, extra_length);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to its command line, so it gets the non-const buffer of text.
    const BOOL started = ::CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    record("launch_renderer", started ? switches_text(child) : "failed");
    // Both handles are closed at once; nothing here waits for the child.
    if (started) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
}

} // namespace

bool engine_running() noexcept { return running.load() != nullptr; }

// Answers false while no engine runs. Any id other than TID_UI and TID_RENDERER is taken as the IO
// thread, matching how post routes it.
bool on_thread(cef_thread_id_t thread) noexcept {
    const engine_state* e = running.load();
    if (!e) return false;
    switch (thread) {
    case TID_UI: return ::GetCurrentThreadId() == e->ui_thread;
    case TID_RENDERER: return std::this_thread::get_id() == e->renderer_thread;
    default: return std::this_thread::get_id() == e->io_thread;
    }
}

void post(cef_thread_id_t thread, std::function<void()> task) {
    engine_state* e = running.load();
    // With no engine the task is destroyed unrun.
    if (!e) return;
    switch (thread) {
    case TID_UI: {
        const std::lock_guard lock(ui_lock);
        ui_queue.push_back(std::move(task));
        break;
    }
    case TID_RENDERER: e->renderer->post(std::move(task)); break;
    default: e->io->post(std::move(task)); break;
    }
}

void run_on(cef_thread_id_t thread, const std::function<void()>& task) {
    // Runs the task inline when already on the thread, and also when no engine runs, unlike post
    // which drops it then.
    if (on_thread(thread) || !engine_running()) {
        run_guarded(task);
        return;
    }
    std::mutex done_lock;
    std::condition_variable done_signal;
    bool done = false;
    // Capturing the locals by reference holds because this caller does not return before done is
    // set. For TID_UI that happens only at the UI thread's next cef_do_message_loop_work.
    post(thread, [&] {
        run_guarded(task);
        const std::lock_guard lock(done_lock);
        done = true;
        // Notifying while the lock is held keeps the waiting caller from returning and destroying
        // done_signal before notify_one is finished.
        done_signal.notify_one();
    });
    std::unique_lock lock(done_lock);
    done_signal.wait(lock, [&] { return done; });
}

// Answers null before cef_initialize and after cef_shutdown.
cef_app_t* application() noexcept {
    const engine_state* e = running.load();
    return e ? e->app.get() : nullptr;
}

// Looks up the module holding this function's address, which is this library rather than the
// program. The reference count is left unchanged, so there is nothing to free, and the answer is
// null if the lookup fails.
HINSTANCE module_instance() noexcept {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&module_instance), &module);
    return module;
}

} // namespace kq::standin

using namespace kq::standin;

extern "C" {

int cef_execute_process(const cef_main_args_t*, cef_app_t* app, void*) {
    // Adopted before anything else so the caller's reference is released on every return.
    held<cef_app_t> given(kq::engine_ref<cef_app_t>::adopt(app), "cef_app_t");
    const std::wstring type = process_type();
    // -1 tells the caller it is the browser process and should go on to initialise.
    if (type.empty()) {
        record("cef_execute_process", "-1");
        return -1;
    }
    // A subprocess records its switches as the application's hook leaves them, and 0 becomes its
    // exit code in place of running a renderer.
    const std::string switches = process_command_line(app, type, ::GetCommandLineW());
    record("cef_execute_process", "type=" + utf8_of(type) + " " + switches);
    if (const char* file = std::getenv("STANDIN_SWITCHES_FILE")) {
        // The temporary stream is closed at the end of the statement; a file that cannot be opened
        // is passed over without a record.
        std::ofstream(file, std::ios::binary) << switches << '\n';
    }
    return 0;
}

int cef_initialize(const cef_main_args_t*, const cef_settings_t* settings, cef_app_t* app, void*) {
    // Adopted even when the call is rejected, so the reference passed in is released either way.
    held<cef_app_t> given(kq::engine_ref<cef_app_t>::adopt(app), "cef_app_t");
    // A size other than this build's struct, or a missing struct, is refused before any state is
    // built.
    if (!settings || settings->size != sizeof(cef_settings_t)) {
        record("cef_initialize", "rejected: settings size " + std::to_string(settings ? settings->size : 0));
        return 0;
    }
    if (engine_running()) {
        record("cef_initialize", "rejected: already initialised");
        return 0;
    }
    set_thread_name("ui");
    record("cef_initialize", settings_text(*settings));
    auto state = std::make_unique<engine_state>();
    state->ui_thread = ::GetCurrentThreadId();
    state->app = std::move(given);
    state->io = std::make_unique<worker>("io");
    state->renderer = std::make_unique<worker>("renderer");
    state->io_thread = state->io->id();
    state->renderer_thread = state->renderer->id();
    // The state is complete before it is published, so a thread that loads running sees every
    // field set; running owns it until cef_shutdown exchanges it out.
    running.store(state.release());
    ever_initialised = true;
    register_page_class();
    record("command_line", process_command_line(app, std::wstring(), ::GetCommandLineW()));
    // Launched after publishing, so application() already answers the app whose browser-process
    // handler adjusts the child's command line.
    if (!settings->single_process) launch_renderer();
    // Posted rather than called, so on_context_initialized runs at the first
    // cef_do_message_loop_work after cef_initialize returns.
    post_ui([] {
        cef_app_t* a = application();
        auto handler = get_handler(a, &cef_app_t::get_browser_process_handler, "cef_browser_process_handler_t");
        if (handler && handler->on_context_initialized) handler->on_context_initialized(handler.get());
    });
    return 1;
}

void cef_shutdown(void) {
    // Counted first, while the browsers still exist.
    record("cef_shutdown", "browsers=" + std::to_string(live_browser_count()));
    // From here on nothing new is queued; the workers finish what they have.
    std::unique_ptr<engine_state> e(running.exchange(nullptr));
    // A second shutdown, or one with no initialise, records and returns here.
    if (!e) return;
    // Stopping runs each worker's remaining tasks; anything those tasks post now finds running
    // null and is dropped.
    e->io->stop();
    e->renderer->stop();
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(ui_lock);
        dropped.swap(ui_queue);
    }
    // Cleared outside the lock, so the tasks' destructors, which may release engine objects, never
    // run under ui_lock.
    dropped.clear();
    drop_held_visits();
    close_remaining_browsers();
    forget_extensions();
    forget_scheme_handler_factories();
    unregister_page_class();
    // Released last, after browsers and registrations are gone, so the application object outlives
    // everything that may still call into it.
    e.reset();
    set_thread_name(nullptr);
}

void cef_do_message_loop_work(void) {
    if (!on_thread(TID_UI)) {
        // Off the UI thread the call is ignored; it is recorded only while an engine runs.
        if (engine_running()) record("cef_do_message_loop_work", "not on the UI thread");
        return;
    }
    if (in_loop_work) {
        record("cef_do_message_loop_work", "re-entered");
        return;
    }
    in_loop_work = true;
    // Drains until empty, so tasks posted by running tasks also run in this same call; each is
    // taken out under the lock and run outside it.
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(ui_lock);
            if (ui_queue.empty()) break;
            task = std::move(ui_queue.front());
            ui_queue.pop_front();
        }
        run_guarded(task);
    }
    in_loop_work = false;
}

int cef_currently_on(cef_thread_id_t thread) { return on_thread(thread) ? 1 : 0; }

int cef_post_task(cef_thread_id_t thread, cef_task_t* task) {
    // Adopted first, so the task's reference is released even when it is refused.
    auto given = std::make_shared<held<cef_task_t>>(kq::engine_ref<cef_task_t>::adopt(task), "cef_task_t");
    if (!engine_running() || !task) return 0;
    post(thread, [given] {
        if ((*given)->execute) (*given)->execute(given->get());
        // Releases the task right after it runs, on the thread that ran it; a task dropped unrun
        // is released when the queue destroys the lambda.
        given->reset();
    });
    return 1;
}

// The delay is not used: the task is queued like one posted with no delay.
int cef_post_delayed_task(cef_thread_id_t thread, cef_task_t* task, int64) { return cef_post_task(thread, task); }

} // extern "C"

// Unloaded by the program (not at its end): the objects still alive, which a clean shutdown leaves none of.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // A null reserved value means FreeLibrary rather than process exit, and the count is recorded
    // only if an engine was ever initialised here.
    if (reason == DLL_PROCESS_DETACH && !reserved && kq::standin::ever_initialised)
        kq::standin::record("unload", "live=" + std::to_string(standin_live_count(nullptr)));
    return TRUE;
}
