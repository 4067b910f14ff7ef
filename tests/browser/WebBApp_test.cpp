#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "browser/WebB.Core.App.h"
#include "browser/WebB.Handler.RenderProcess.h"
#include "browser/WebB.Handler.ResourceBundle.h"
#include "browser/WebB.Settings.h"
#include "engine/EngineStrings.h"
#include "framework/Conversions.h"
#include "testengine/ControlExports.h"
#include "tests/engine/StandinHarness.h"
#include "tests/engine/TestClient.h"
#include "tests/TestProcess.h"

namespace kq {
namespace {

// A sub-process is recognised by the engine's --type= switch anywhere on this process's command
// line; the parent test passes that switch when it starts the child.
bool is_sub_process() { return std::wstring(::GetCommandLineW()).find(L"--type=") != std::wstring::npos; }

// WebBApp made by the module's start-up step, with the stand-in engine as its library. The test keeps a
// library handle of its own, so the stand-in's record outlives the engine object's unloading.
class WebBAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FControlLibrary.load(test::standin_path()), engine_load_status::loaded);
        control().reset();
        webbapp_startup();
        // Set only after startup returns, so TearDown never shuts down a module that did not
        // start.
        FAppStarted = true;
        // Init loads the library from this path, so it must be set first.
        WebBApp->SetCefLibrary(test::standin_path());
    }
    void TearDown() override {
        if (!FControlLibrary.loaded()) return;
        if (FAppStarted) webbapp_shutdown();
        EXPECT_EQ(control().live_total(), 0);
        EXPECT_EQ(control().live("over_released"), 0);
    }
    test::standin_control control() const { return test::standin_control(FControlLibrary); }
    std::vector<std::string> call_names() const {
        std::vector<std::string> names;
        for (const auto& c : control().calls()) names.push_back(c.name);
        return names;
    }
    // Runs the engine's UI work until `done` holds (at most five seconds).
    template <class F>
    bool pump_until(F done) {
        // 500 rounds with a 10 ms sleep make the five seconds. done is tested before each round,
        // so no more work runs once it holds.
        for (int i = 0; i < 500 && !done(); ++i) {
            WebBApp->CefDoMessageLoopWork();
            ::Sleep(10);
        }
        // The last test of done reports success even when the condition became true in the final
        // round.
        return done();
    }

    engine_library FControlLibrary;
    bool FAppStarted = false;
};

TEST_F(WebBAppTest, InitStartsTheMainProcessWithTheSettingsOnce) {
    WebBApp->SetCefCache(u".\\Cache\\");
    WebBApp->SetCefLocale(u"zh-CN");
    WebBApp->SetCefLocalesDirPath(u".\\Bin\\locales");
    WebBApp->SetCefBackgroundColor(0xFF102030);
    EXPECT_TRUE(WebBApp->Init());
    EXPECT_TRUE(WebBApp->CefIsMainProcess());
    const auto init = control().calls("cef_initialize");
    ASSERT_EQ(init.size(), 1u);
    // The detail lists the cef_settings_t fields that cef_initialize received. The four setters
    // above appear as the cache, locale, locales folder and background colour, and the other
    // fields keep their values: single process on, no_sandbox off, no multi-threaded loop and no
    // windowless rendering.
    EXPECT_EQ(init[0].detail, "size=" + std::to_string(sizeof(cef_settings_t)) +
                                  " single_process=1 no_sandbox=0 browser_subprocess_path= "
                                  "multi_threaded_message_loop=0 windowless_rendering_enabled=0 "
                                  "cache_path=.\\Cache\\ user_agent= locale=zh-CN locales_dir_path=.\\Bin\\locales "
                                  "log_severity=99 remote_debugging_port=0 background_color=" +
                                  std::to_string(0xFF102030u));
    // In the browser process cef_execute_process returns -1, as CEF specifies, which lets Init go
    // on to cef_initialize.
    EXPECT_EQ(control().calls("cef_execute_process").at(0).detail, "-1");

    control().reset();
    // A second Init after a successful one makes no engine call, so the engine is initialised
    // once.
    EXPECT_TRUE(WebBApp->Init());
    EXPECT_EQ(call_names(), std::vector<std::string>{});

    WebBApp->CefShutDown();
    // CefShutDown both calls cef_shutdown and leaves the library unloaded.
    EXPECT_FALSE(WebBApp->Loaded());
    EXPECT_EQ(call_names(), std::vector<std::string>{"cef_shutdown"});
}

TEST_F(WebBAppTest, InitReportsALibraryThatCannotBeUsed) {
    // Without a library at the path: the system's error for the failed load.
    WebBApp->SetCefLibrary(test::standin_path(L"no-such-engine.dll"));
    try {
        WebBApp->Init();
        ADD_FAILURE() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));
        // The message has the framework's system-error form: the code, then the system text for
        // the same code.
        EXPECT_EQ(e.Message(), u"System Error.  Code: 126.\r\n" + SysErrorMessage(ERROR_MOD_NOT_FOUND));
    }
    EXPECT_FALSE(WebBApp->Loaded());

    // This library loads but lacks an export the wrapper needs, which Init reports as a version
    // mismatch without reaching cef_initialize.
    WebBApp->SetCefLibrary(test::standin_path(L"libcef_missing_export.dll"));
    try {
        WebBApp->Init();
        ADD_FAILURE() << "no exception";
    } catch (const ECefException& e) {
        EXPECT_EQ(e.Message(), u"Invalid CEF Library version");
    }
    EXPECT_FALSE(WebBApp->Loaded());
    EXPECT_TRUE(control().calls("cef_initialize").empty());
}

TEST_F(WebBAppTest, NeedsInitInTheMainProcessOnlyWithSubProcessesAndNoLibrary) {
    // In single-process mode, the default, no main-process init is needed; turning that mode off
    // makes it needed until Init has run.
    EXPECT_FALSE(WebBApp->IsNeedInitInMainProcess());
    WebBApp->SetCefSingleProcess(false);
    EXPECT_TRUE(WebBApp->IsNeedInitInMainProcess());
    // The renderer the stand-in would start is this program again; it runs no test.
    ::SetEnvironmentVariableW(L"STANDIN_RENDERER_ARGUMENTS", L"--gtest_filter=NoSuchTest.None");
    // The browser-process handler sees the child's command line before it starts.
    WebBApp->SetOnBeforeChildProcessLaunch([](const ICefCommandLine& line) { line.AppendSwitch(u"child-seen"); });
    // Init launches one renderer, whose command line passes through the handler above.
    EXPECT_TRUE(WebBApp->Init());
    ::SetEnvironmentVariableW(L"STANDIN_RENDERER_ARGUMENTS", nullptr);
    EXPECT_FALSE(WebBApp->IsNeedInitInMainProcess());
    const auto launched = control().calls("launch_renderer");
    ASSERT_EQ(launched.size(), 1u);
    // The handler's switch comes after the engine's own --type=renderer.
    EXPECT_EQ(launched[0].detail, "--type=renderer --child-seen");
}

TEST_F(WebBAppTest, GuardedWrappersRaiseBeforeTheLibraryIsLoaded) {
    const cef_window_info_t window{};
    cef_browser_settings_t settings{};
    settings.size = sizeof settings;
    // A call that returns normally fails the test, and an exception outside the Exception
    // hierarchy escapes the lambda and fails it too.
    const auto expect_raises = [](auto call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u"TWebBApp.LoadLib must be called first");
        }
    };
    expect_raises([&] { WebBApp->CefBrowserHostCreate(window, nullptr, u"about:blank", settings, nullptr); });
    expect_raises([&] { WebBApp->CefBrowserHostCreateSync(window, nullptr, u"about:blank", settings, nullptr); });
    expect_raises([&] { WebBApp->CefRegisterSchemeHandlerFactory(u"kq", u"", nullptr); });
    expect_raises([&] { WebBApp->CefClearSchemeHandlerFactories(); });
    expect_raises([&] { WebBApp->CefAddCrossOriginWhitelistEntry(u"a", u"b", u"c", true); });
    expect_raises([&] { WebBApp->CefRemoveCrossOriginWhitelistEntry(u"a", u"b", u"c", true); });
    expect_raises([&] { WebBApp->CefClearCrossOriginWhitelist(); });
    expect_raises([&] { WebBApp->CefRegisterExtension(u"x", u"var x;", nullptr); });
    // The message-loop wrappers do nothing instead.
    WebBApp->CefDoMessageLoopWork();
    WebBApp->CefRunMessageLoop();
    // None of the wrappers above reached the engine.
    EXPECT_EQ(call_names(), std::vector<std::string>{});
}

TEST_F(WebBAppTest, ProcessEventsReachTheApplication) {
    std::vector<std::string> seen;
    DWORD context_thread = 0;
    // For the browser process the handler is given an empty process type, as the expectation below
    // shows.
    WebBApp->SetOnBeforeCommandLineProcessing([&](const String& type, const ICefCommandLine& line) {
        seen.push_back("command line type=" + string_to_utf8(type));
        line.AppendSwitch(u"disable-gpu");
    });
    WebBApp->SetOnContextInitialized([&] { context_thread = ::GetCurrentThreadId(); });
    ASSERT_TRUE(WebBApp->Init());
    EXPECT_EQ(seen, std::vector<std::string>{"command line type="});
    EXPECT_NE(control().calls("command_line").at(0).detail.find("--disable-gpu"), std::string::npos);
    // Context initialisation is reported through the message loop, so it is seen only while
    // pumping, and on the thread that runs the loop.
    EXPECT_TRUE(pump_until([&] { return context_thread != 0; }));
    EXPECT_EQ(context_thread, ::GetCurrentThreadId());
}

TEST_F(WebBAppTest, RegisterClassesKeepsOneEntryPerNameAndCode) {
    // Entries are deduplicated on the pair of name and code, within one call and across calls, and
    // first-seen order is kept: a:x, a:x, a:y, b:x, a:y, A:x yield a:x, a:y, b:x, A:x. Case
    // counts, so A:x stays.
    WebBApp->RegisterClasses({{u"a", u"x", nullptr, {}}, {u"a", u"x", nullptr, {}}, {u"a", u"y", nullptr, {}}});
    WebBApp->RegisterClasses({{u"b", u"x", nullptr, {}}, {u"a", u"y", nullptr, {}}, {u"A", u"x", nullptr, {}}});
    std::vector<String> entries;
    for (const TRegExtentionPar& e : RegisteredExtentions()) entries.push_back(e.name + u":" + e.code);
    EXPECT_EQ(entries, (std::vector<String>{u"a:x", u"a:y", u"b:x", u"A:x"}));
}

// Objects become extensions named after their class, with no code and the object itself as the value;
// the same class twice is one entry.
TEST_F(WebBAppTest, RegisterClassesWithObjectsNamesThemByClass) {
    const auto fonts = std::make_shared<TChromiumFontOptions>();
    const auto options = std::make_shared<TWebBOptions>();
    // The two TWebBOptions objects give a single entry.
    WebBApp->RegisterClasses(std::vector<typed_value::object_ref>{fonts, options, std::make_shared<TWebBOptions>()});
    std::vector<String> names;
    for (const TRegExtentionPar& e : RegisteredExtentions()) {
        names.push_back(e.name);
        EXPECT_EQ(e.code, u"");
        EXPECT_FALSE(e.Handler);
    }
    EXPECT_EQ(names, (std::vector<String>{u"TChromiumFontOptions", u"TWebBOptions"}));
    // The entry's value holds a reference to the same shared object.
    EXPECT_EQ(RegisteredExtentions()[0].value, typed_value(typed_value::object_ref(fonts)));
}

// The engine asks the resource-bundle handler; only an event that sets Cancel answers.
TEST_F(WebBAppTest, ResourceBundleAnswersOnlyThroughItsEvents) {
    ASSERT_TRUE(WebBApp->Init());
    cef_resource_bundle_handler_t* h = TWebBApp::ResourceBundleHandler().cef();
    cef_string_t text{};
    void* data = nullptr;
    std::size_t size = 0;
    // While no event is assigned, each query answers 0, which in CEF means the engine uses its own
    // resource.
    EXPECT_EQ(h->get_localized_string(h, 7, &text), 0);
    EXPECT_EQ(h->get_data_resource(h, 7, &data, &size), 0);
    EXPECT_EQ(h->get_data_resource_for_scale(h, 7, SCALE_FACTOR_200P, &data, &size), 0);

    static const char bytes[] = "png";
    WebBApp->SetOnGetLocalizedString([](int id, String& value, bool& Cancel) {
        value = u"本地化 " + IntToStr(id);
        // Only id 7 sets Cancel, so id 8 answers 0 and leaves the output string empty, even though
        // the event filled value.
        Cancel = id == 7;
    });
    WebBApp->SetOnGetDataResourceForScale(
        [](int, cef_scale_factor_t scale, void*& d, std::size_t& n, bool& Cancel) {
            d = const_cast<char*>(bytes);
            // The event always sets Cancel. Size 3 covers the three letters of the array without
            // its terminator; other scales get size 0.
            n = scale == SCALE_FACTOR_200P ? 3 : 0;
            Cancel = true;
        });
    EXPECT_EQ(h->get_localized_string(h, 8, &text), 0);
    EXPECT_EQ(text.str, nullptr);
    EXPECT_EQ(h->get_localized_string(h, 7, &text), 1);
    EXPECT_EQ(to_string(&text), u"本地化 7");
    // The answered string was made by the engine's string functions, so it is freed through them
    // before TearDown counts live objects.
    FControlLibrary.exports().cef_string_utf16_clear(&text);
    EXPECT_EQ(h->get_data_resource_for_scale(h, 7, SCALE_FACTOR_200P, &data, &size), 1);
    // The event's pointer is passed on unchanged, so the engine reads the static bytes in place,
    // and those bytes must outlive the call.
    EXPECT_EQ(data, bytes);
    EXPECT_EQ(size, 3u);
}

// When the renderer's script engine starts, the registered extensions with code or handler reach it.
TEST_F(WebBAppTest, RendererRegistersTheExtensionsWhenScriptStarts) {
    // The first entry carries code. The second has no code and no handler, only a value, so its
    // script is built from the name.
    WebBApp->RegisterClasses({{u"first", u"var first;", nullptr, {}}, {u"second", u"", nullptr, typed_value(2)}});
    bool raised = false;
    WebBApp->SetOnWebKitInitialized([&] { raised = true; });
    ASSERT_TRUE(WebBApp->Init());
    cef_render_process_handler_t* h = TWebBApp::RenderProcessHandler().cef();
    // Called directly instead of through a real renderer; the handler registers the extensions and
    // raises OnWebKitInitialized.
    h->on_web_kit_initialized(h);
    // An entry without code or handler is registered from its value: a global property whose reads and
    // writes call the handler's native functions.
    const auto registered = control().calls("cef_register_extension");
    ASSERT_EQ(registered.size(), 2u);
    // The detail is the extension's name, a space, then its code.
    EXPECT_EQ(registered[0].detail, "first var first;");
    EXPECT_EQ(registered[1].detail,
              "second __defineSetter__('second', function(v){native function $s();$s(v)});"
              "__defineGetter__('second', function(){native function $g();return $g()});");
    EXPECT_TRUE(raised);
}

// A resource handler that notes what it was made for.
class noted_resource_handler : public engine_object<cef_resource_handler_t> {
public:
    // Takes the browser, frame, scheme and request of each request the factory serves. Each
    // handler adds one line to made: the scheme, then the URL, with a suffix only when a browser
    // or frame was given.
    noted_resource_handler(const ICefBrowser& browser, const ICefFrame& frame, const String& scheme_name,
                           const ICefRequest& request) {
        made.push_back(string_to_utf8(scheme_name) + " " + string_to_utf8(request ? request.GetUrl() : u"") +
                       (browser || frame ? " with page" : ""));
    }
    // Static so the test can clear and read it without an instance; the scheme test clears it
    // after Init.
    static inline std::vector<std::string> made;
};

TEST_F(WebBAppTest, ASchemeRegisteredByClassMakesAHandlerPerRequest) {
    // Registering before Init throws, because no library is loaded yet.
    EXPECT_THROW(WebBApp->CefRegisterSchemeHandlerFactory<noted_resource_handler>(u"kq", u""), Exception);
    ASSERT_TRUE(WebBApp->Init());
    noted_resource_handler::made.clear();
    EXPECT_TRUE(WebBApp->CefRegisterSchemeHandlerFactory<noted_resource_handler>(u"kq", u"host"));
    EXPECT_EQ(control().calls("cef_register_scheme_handler_factory").at(0).detail, "kq host");
    const auto request = control().function<decltype(&standin_create_scheme_handler)>("standin_create_scheme_handler");
    EXPECT_EQ(request(L"kq", L"kq://host/a"), 1);
    EXPECT_EQ(request(L"kq", L"kq://host/b"), 1);
    // A scheme with no factory makes no handler and adds nothing to made.
    EXPECT_EQ(request(L"other", L"other://x"), 0);
    // These simulated requests carry no browser or frame, so neither line has the page suffix.
    EXPECT_EQ(noted_resource_handler::made, (std::vector<std::string>{"kq kq://host/a", "kq kq://host/b"}));
    EXPECT_TRUE(WebBApp->CefClearSchemeHandlerFactories());
    // After clearing, the same scheme no longer makes a handler.
    EXPECT_EQ(request(L"kq", L"kq://host/c"), 0);
}

TEST_F(WebBAppTest, PlugInVisitsAndStabilityReachClosures) {
    ASSERT_TRUE(WebBApp->Init());
    std::vector<std::string> visited;
    WebBApp->CefVisitWebPluginInfoProc([&](const ICefWebPluginInfo& info, int count, int total) {
        visited.push_back(string_to_utf8(info.GetName()) + " " + string_to_utf8(info.GetPath()) + " " +
                          std::to_string(count) + "/" + std::to_string(total));
        return count < 1; // the second plug-in ends the visit
    });
    EXPECT_TRUE(pump_until([&] { return visited.size() == 2; }));
    EXPECT_TRUE(pump_until([&] { return control().calls("plugin_visitor.visit").size() == 2; }));
    // count is zero-based and total is three; the visit stops at the second plug-in because its
    // callback returned false.
    EXPECT_EQ(visited, (std::vector<std::string>{"Reader C:\\plugins\\reader.dll 0/3",
                                                 "Player C:\\plugins\\player.dll 1/3"}));

    std::vector<std::string> answers;
    for (const char16_t* path : {u"C:\\plugins\\unstable.dll", u"C:\\plugins\\reader.dll"}) {
        // Each query gets its own callback, and the answers only arrive while the loop is pumped.
        // They are expected in the order the queries were made.
        WebBApp->CefIsWebPluginUnstableProc(path, [&](const String& p, bool unstable) {
            answers.push_back(string_to_utf8(p) + (unstable ? " unstable" : " stable"));
        });
    }
    EXPECT_TRUE(pump_until([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"C:\\plugins\\unstable.dll unstable", "C:\\plugins\\reader.dll stable"}));
}

// The render-process handler: bridge messages are handled, with the exact name only; the application's
// event sees each message after the bridge, on the renderer's thread.
TEST_F(WebBAppTest, RendererDispatchesBridgeMessagesByExactName) {
    struct row {
        const char16_t* name;
        bool assigned;
        int handled;
        const char* bridge;
    };
    // The rows check three things: only the two lower-case bridge names are routed, a name that
    // differs only in case is not, and an assigned event receives a Cancel value equal to whether
    // the bridge handled the message.
    const row rows[] = {
        {u"@webbrowser_torender_jsextention", false, 1, "js"},
        {u"@webbrowser_runinrender", false, 1, "run"},
        {u"@WebBrowser_RunInRender", false, 0, ""},
        {u"other", false, 0, ""},
        {u"@webbrowser_runinrender", true, 1, "run"},
        {u"other", true, 0, ""},
    };
    // Atomic because the event writes them on the renderer's thread while this thread reads them.
    std::atomic<int> seen_cancel{-1};
    std::atomic<DWORD> event_thread{0};
    std::string bridge;
    auto& renderer = TWebBApp::RenderProcessHandler();
    // Each bridge callback records which one ran, so a row can check that the right one was
    // chosen.
    renderer.js_extention_message = [&](const ICefBrowser&, const ICefProcessMessage&) { bridge = "js"; };
    renderer.run_in_render_message = [&](const ICefBrowser&, const ICefProcessMessage&) { bridge = "run"; };
    ASSERT_TRUE(WebBApp->Init());

    test::event_log log;
    auto client = make_engine_object<test::test_client>(log);
    cef_window_info_t window{};
    window.style = WS_POPUP;
    window.width = window.height = 100;
    cef_browser_settings_t settings{};
    settings.size = sizeof settings;
    ICefBrowser browser = WebBApp->CefBrowserHostCreateSync(window, client, u"about:blank", settings, nullptr);
    ASSERT_TRUE(browser);
    for (const row& r : rows) {
        SCOPED_TRACE(string_to_utf8(r.name));
        control().reset();
        bridge.clear();
        // Reset on each row, so a value left by an earlier row cannot satisfy this row's
        // expectation.
        seen_cancel = -1;
        if (r.assigned) {
            WebBApp->SetOnProcessMessageReceived(
                [&](const ICefBrowser&, cef_process_id_t, const ICefProcessMessage&, bool& Cancel) {
                    seen_cancel = Cancel ? 1 : 0;
                    event_thread = ::GetCurrentThreadId();
                });
        } else {
            // With no event, the row checks that the bridge works alone; seen_cancel then stays
            // -1.
            WebBApp->SetOnProcessMessageReceived(nullptr);
        }
        EXPECT_TRUE(browser.SendProcessMessage(PID_RENDERER, ICefProcessMessage::New(r.name)));
        ASSERT_TRUE(pump_until([&] { return !control().calls("renderer.process_message_received").empty(); }));
        const auto received = control().calls("renderer.process_message_received").at(0);
        EXPECT_EQ(received.detail, "browser=" + std::to_string(browser.GetIdentifier()) + " " +
                                       string_to_utf8(r.name) + " handled=" + std::to_string(r.handled));
        EXPECT_EQ(received.thread, "renderer");
        EXPECT_EQ(bridge, r.bridge);
        EXPECT_EQ(seen_cancel, r.assigned ? r.handled : -1);
        if (r.assigned) {
            // The event ran on the renderer's thread, not on the test's thread.
            EXPECT_NE(event_thread, ::GetCurrentThreadId());
        }
    }
    WebBApp->SetOnProcessMessageReceived(nullptr);
    // Everything the test made is closed and released before shutdown, because TearDown expects no
    // live engine objects.
    browser.GetHost().CloseBrowser(true);
    browser = ICefBrowser();
    client.reset();
    WebBApp->CefShutDown();
}

// Started by SubProcessInitEndsTheProcessWithoutEngineShutdown with the engine's sub-process switch.
TEST_F(WebBAppTest, SubProcessRoad) {
    // Skipped in the normal run; only the child started with --type= runs it.
    if (!is_sub_process()) GTEST_SKIP() << "runs only as a sub-process";
    // In a sub-process Init returns false but has loaded the library, and the only engine call it
    // made is cef_execute_process.
    EXPECT_FALSE(WebBApp->Init());
    EXPECT_TRUE(WebBApp->Loaded());
    EXPECT_FALSE(WebBApp->CefIsMainProcess());
    WebBApp->CefShutDown();
    EXPECT_FALSE(WebBApp->Loaded());
    EXPECT_EQ(call_names(), std::vector<std::string>{"cef_execute_process"});
}

TEST(WebBAppSubProcess, InitEndsTheSubProcessWithoutEngineShutdown) {
    if (is_sub_process()) GTEST_SKIP();
    // The filter runs only the sub-process test in the child, and --type=renderer sends it down
    // the sub-process path.
    const unique_kernel_handle child = test::start_this_program(L"--gtest_filter=WebBAppTest.SubProcessRoad --type=renderer");
    ASSERT_TRUE(child);
    ::WaitForSingleObject(child.get(), 30000);
    // Starts at 1, so an exit-code query that fails is not read as success.
    DWORD code = 1;
    ::GetExitCodeProcess(child.get(), &code);
    // gtest exits with 0 only when every test it selected passed, so this checks the child's run.
    EXPECT_EQ(code, 0u);
}

} // namespace
} // namespace kq
