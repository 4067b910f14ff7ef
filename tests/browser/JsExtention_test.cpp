/*
 * Tests how Variant values read as text, numbers and booleans, and how TWebBJsExtention reads,
 * writes and evaluates JavaScript in a page by message round trips to the renderer. Each
 * JsExtentionTest opens one form holding one TBrowserView with one page, then checks the bridge's
 * answers against the calls the control library recorded and the script tables it was given.
 * pump_until serves the engine's loop so that replies reach the GUI thread. Several tests replace
 * the render process handler's js_extention_message hook to delay, hold or rewrite requests, and
 * each puts HandleJsExtentionMessage back before it ends, because the hook belongs to TWebBApp and
 * not to the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "browser/WebB.Core.App.h"
#include "browser/WebB.Core.BrowserHandler.h"
#include "browser/WebB.Core.BrowserView.h"
#include "browser/WebB.Core.JsExtention.h"
#include "browser/WebB.Handler.RenderProcess.h"
#include "browser/WebB.Locker.h"
#include "browser/WebB.Settings.h"
#include "framework/Conversions.h"
#include "framework/Forms.h"
#include "framework/Threads.h"
#include "testengine/ControlExports.h"
#include "tests/browser/EngineFixture.h"
#include "tests/engine/StandinHarness.h"
#include "tests/framework/visual/VisualFixture.h"

namespace kq {
namespace {

// --- Variant readings

TEST(Variant, ReadingsOfEachKind) {
    // Each row pairs a Variant with the text, integer and boolean it is expected to read as.
    struct row {
        Variant value;
        const char16_t* text;
        std::int32_t integer;
        bool boolean;
    };
    // Empty and Null both read as empty text, 0 and false; 2.5 reads as the integer 2 by rounding
    // half to even; the text "0" reads as false and "42" as true, so text is read as a boolean
    // through its number.
    const row rows[] = {
        {Variant(), u"", 0, false},
        {Variant::Null(), u"", 0, false},
        {Variant(true), u"True", 1, true},
        {Variant(false), u"False", 0, false},
        {Variant(std::int32_t{-7}), u"-7", -7, true},
        {Variant(std::uint32_t{7}), u"7", 7, true},
        {Variant(std::int64_t{1} << 20), u"1048576", 1 << 20, true},
        {Variant(2.5), u"2.5", 2, true}, // half to even
        {Variant(u"42"), u"42", 42, true},
        {Variant(u"0"), u"0", 0, false},
    };
    for (const row& r : rows) {
        // The expected text labels any failure; the first two rows share an empty label.
        SCOPED_TRACE(string_to_utf8(r.text));
        EXPECT_EQ(r.value.AsString(), r.text);
        EXPECT_EQ(r.value.AsInteger(), r.integer);
        EXPECT_EQ(r.value.AsBoolean(), r.boolean);
    }
    // AsFloat parses numeric text and widens integers.
    EXPECT_EQ(Variant(u"1.5").AsFloat(), 1.5);
    EXPECT_EQ(Variant(std::int32_t{3}).AsFloat(), 3.0);
}

TEST(Variant, ValuesThatDoNotReadRaise) {
    // Text that is not a number raises EConvertError for each numeric or boolean reading, and so
    // does an array read as a string.
    EXPECT_THROW(Variant(u"abc").AsInteger(), EConvertError);
    EXPECT_THROW(Variant(u"abc").AsFloat(), EConvertError);
    EXPECT_THROW(Variant(u"abc").AsBoolean(), EConvertError);
    EXPECT_THROW(Variant(std::vector<Variant>{}).AsString(), EConvertError);
    // ERangeError for anything outside the signed 32-bit range: 2^40, 0x80000000 (one past the
    // maximum), 1e10, 1e300 and NaN.
    EXPECT_THROW(Variant(std::int64_t{1} << 40).AsInteger(), ERangeError);
    EXPECT_THROW(Variant(std::uint32_t{0x80000000u}).AsInteger(), ERangeError);
    EXPECT_THROW(Variant(1e10).AsInteger(), ERangeError);
    EXPECT_THROW(Variant(1e300).AsInteger(), ERangeError);
    EXPECT_THROW(Variant(std::numeric_limits<double>::quiet_NaN()).AsInteger(), ERangeError);
    // -2147483648.4 rounds to -2147483648, the minimum itself, so it stays in range instead of
    // raising.
    EXPECT_EQ(Variant(-2147483648.4).AsInteger(), std::numeric_limits<std::int32_t>::min());
}

// --- The bridge with the stand-in engine

class test_sink : public IWebBrowser {
public:
    // Browser settings are left as the engine gives them.
    void FillBrowserSettings(cef_browser_settings_t&) override {}
    // A status text the engine reports runs this, inside the engine's work on the GUI thread.
    void OnStateChange(const ICefBrowser&, TBrowserDataChangeKind kind, const String&) override {
        // Only status messages run the hook, and only when one is set.
        if (kind == BrowserDataChange_StatusMessage && on_status) on_status();
    }
    // Lets a test run code from inside the engine's own callback on the GUI thread.
    std::function<void()> on_status;
};

// One form, one view and one open page per test, over the engine fixture.
class JsExtentionTest : public test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        // When the fixture could not start, the rest is skipped; TearDown still runs and copes
        // with FForm being null.
        if (HasFatalFailure()) return;
        FForm = new TForm(Application);
        FForm->SetBounds(0, 0, 400, 300);
        // The view is owned by FForm; TearDown deletes only the form, so the view goes with it.
        FView = new TBrowserView(FForm, &FSink, &FOptions);
        FView->SetParent(FForm);
        FView->SetAlign(TAlign::alClient);
        FForm->Show();
        FView->AddPage(u"http://a.test/", u"");
        // AddPage creates the browser asynchronously; this waits until the view reports it,
        // failing the test if it never does.
        ASSERT_TRUE(pump_until([&] { return FView->BrowserCount() == 1; }));
        FPage = FView->ActiveBrowser();
    }
    void TearDown() override {
        // The page reference is let go before the form, so the live counts checked in
        // engine_test::TearDown can reach zero.
        FPage = ICefBrowser();
        if (FForm) {
            delete FForm;
            // Gives the engine's closing work after the deletion time to run before the engine is
            // shut down.
            pump_until([] { return false; }, 50);
        }
        engine_test::TearDown();
    }

    // Defines a global in the renderer's script table by name, type name and value text.
    void set_global(const wchar_t* name, const char* type, const wchar_t* value = L"") const {
        control().function<decltype(&standin_set_global)>("standin_set_global")(name, type, value);
    }
    // Fixes the result the renderer's evaluation gives for this exact code text.
    void set_eval(const wchar_t* code, const char* type, const wchar_t* value = L"") const {
        control().function<decltype(&standin_set_eval)>("standin_set_eval")(code, type, value);
    }
    TWebBJsExtention& bridge() const { return FView->JsExtention(); }
    // The renderer holds every request until release is set.
    static void hold_requests(std::atomic<bool>& release) {
        // The hook spins in 5 ms sleeps until release is true, then handles the request normally.
        // It keeps a reference to release, so the atomic must outlive every held request, and the
        // hook stays in place until the test puts HandleJsExtentionMessage back.
        TWebBApp::RenderProcessHandler().js_extention_message = [&release](const ICefBrowser& b,
                                                                          const ICefProcessMessage& m) {
            while (!release) ::Sleep(5);
            HandleJsExtentionMessage(b, m);
        };
    }
    // Counts replies that reached the browser side; control().reset() starts the count again.
    size_t replies_received() const { return control().calls("client.process_message_received").size(); }

    test_sink FSink;
    TWebBOptions FOptions;
    TForm* FForm = nullptr;
    TBrowserView* FView = nullptr;
    ICefBrowser FPage;
};

// The request goes to the renderer's thread, the answer comes back through the engine's loop on the GUI
// thread while the call waits there.
TEST_F(JsExtentionTest, GetAsStringWaitsForTheRenderersAnswer) {
    control().reset(); // also forgets the script tables
    // After the reset this is the only global the renderer knows.
    set_global(L"greeting", "string", L"你好");
    EXPECT_EQ(bridge().GetAsString(FPage, u"greeting"), u"你好");
    // The renderer records the request after it has sent the answer, which may have come first.
    ASSERT_TRUE(pump_until([&] { return !control().calls("renderer.process_message_received").empty(); }));
    const auto received = control().calls("renderer.process_message_received");
    // One call sends exactly one request.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].thread, "renderer");
    // handled=1 shows the renderer's handler took the request as its own.
    EXPECT_NE(received[0].detail.find("@webbrowser_torender_jsextention handled=1"), std::string::npos);
    const auto answered = control().calls("client.process_message_received");
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].thread, "ui");
    EXPECT_NE(answered[0].detail.find("@webbrowser_tobrowser_jsextention handled=1"), std::string::npos);
    // Once the reply arrived, the request is no longer pending.
    EXPECT_EQ(bridge().PendingCount(), 0);
}

TEST_F(JsExtentionTest, GetAsStringOfEachKindOfValue) {
    struct row {
        const wchar_t* name;
        const char* type; // nullptr: not defined
        const wchar_t* value;
        const char16_t* expected;
    };
    // Non-scalar values read as empty text except a function, which reads as its name; the
    // unsigned 4000000000 does not fit a signed 32-bit value; a name that is not defined gets an
    // error text as the answer rather than an exception.
    const row rows[] = {
        {L"s", "string", L"text", u"text"},
        {L"f", "function", L"doSomething", u"doSomething"},
        {L"arr", "array", L"", u""},
        {L"obj", "object", L"", u""},
        {L"u", "undefined", L"", u""},
        {L"n", "null", L"", u""},
        {L"i", "int", L"-42", u"-42"},
        {L"big", "uint", L"4000000000", u""}, // above the signed range: travels as no value
        {L"d", "double", L"2.5", u"2.5"},
        {L"b", "bool", L"true", u"True"},
        {L"nosuch", nullptr, L"", u"变量 nosuch 不存在或类型不匹配"},
        // A date does not convert: the reason is the answer, and the renderer goes on (next rows).
        {L"when", "date", L"", u"指定的JavaScript变量无法转换为 Variant"},
        {L"after", "string", L"still here", u"still here"},
    };
    // Rows run in order, so the last row shows the renderer still answers after the date row
    // failed.
    for (const row& r : rows) {
        SCOPED_TRACE(string_to_utf8(from_wide(r.name)));
        // Rows with no type are never set, so their lookup fails.
        if (r.type) set_global(r.name, r.type, r.value);
        EXPECT_EQ(bridge().GetAsString(FPage, from_wide(r.name)), r.expected);
    }
    // The undefined one was looked up, then evaluated.
    const auto evals = control().calls("v8.eval");
    // The evaluation of the undefined global is recorded with the detail "u".
    EXPECT_NE(std::find_if(evals.begin(), evals.end(), [](const auto& c) { return c.detail == "u"; }), evals.end());
}

TEST_F(JsExtentionTest, TypedReadsAndDefined) {
    set_global(L"i", "int", L"42");
    set_global(L"d", "double", L"0.25");
    set_global(L"b", "bool", L"true");
    set_global(L"u", "undefined");
    set_global(L"word", "string", L"abc");
    // Each typed read converts the string reply through the Variant readings tested above.
    EXPECT_EQ(bridge().GetAsInteger(FPage, u"i"), 42);
    EXPECT_EQ(bridge().GetAsFloat(FPage, u"d"), 0.25);
    EXPECT_TRUE(bridge().GetAsBoolean(FPage, u"b"));
    // A name with no value reads as 0 rather than raising.
    EXPECT_EQ(bridge().GetAsInteger(FPage, u"nosuch"), 0) << "no value reads as 0";
    EXPECT_TRUE(bridge().GetDefined(FPage, u"u")) << "the property exists, with the value undefined";
    EXPECT_FALSE(bridge().GetDefined(FPage, u"nosuch"));
    // A value that does not read as the type: the call still ends and forgets its request.
    EXPECT_THROW(bridge().GetAsInteger(FPage, u"word"), EConvertError);
    EXPECT_EQ(bridge().PendingCount(), 0);
}

TEST_F(JsExtentionTest, SetsCreateAndChangeGlobals) {
    // Setting a name that does not exist yet creates it.
    bridge().SetAsBoolean(FPage, u"fresh", true);
    EXPECT_TRUE(bridge().GetDefined(FPage, u"fresh"));
    EXPECT_TRUE(bridge().GetAsBoolean(FPage, u"fresh"));
    // The create goes through one keyed set, recorded with the name and an attribute of 0.
    EXPECT_EQ(control().calls("v8.set_value_bykey").at(0).detail, "fresh attribute=0");
    // The minimum signed 32-bit value round-trips unchanged.
    bridge().SetAsInteger(FPage, u"n", std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(bridge().GetAsInteger(FPage, u"n"), std::numeric_limits<std::int32_t>::min());
    bridge().SetAsFloat(FPage, u"x", 1.75);
    EXPECT_EQ(bridge().GetAsFloat(FPage, u"x"), 1.75);
    bridge().SetAsString(FPage, u"s", u"文字");
    EXPECT_EQ(bridge().GetAsString(FPage, u"s"), u"文字");
}

TEST_F(JsExtentionTest, AnIntegerBeyond32BitsRaisesBeforeAnythingIsSent) {
    control().reset();
    // One past each end of the signed 32-bit range.
    for (const std::int64_t v : {std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1,
                                 std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1}) {
        // The range is checked first in every form, with a callback or without, and even with no
        // page, so nothing is sent and nothing becomes pending.
        EXPECT_THROW(bridge().SetAsInteger(FPage, u"n", v), ERangeError);
        EXPECT_THROW(bridge().SetAsIntegerProc(FPage, u"n", v, nullptr), ERangeError);
        EXPECT_THROW(bridge().SetAsInteger(ICefBrowser(), u"n", v), ERangeError);
    }
    EXPECT_TRUE(control().calls("browser.send_process_message").empty());
    EXPECT_EQ(bridge().PendingCount(), 0);
}

TEST_F(JsExtentionTest, EvaluationResultsAndErrors) {
    set_eval(L"1+1", "int", L"2");
    set_eval(L"lookup()", "string", L"用户不存在");
    // A throw is given as message, line and column, separated by '|'.
    set_eval(L"boom()", "throw", L"Error: 出错了|3|7");
    EXPECT_EQ(bridge().GetExecuteScriptResult(FPage, u"1+1"), Variant(std::int32_t{2}));
    EXPECT_EQ(bridge().GetExecuteScriptResult(FPage, u"lookup()"), Variant(u""));
    // A script that throws gives no value to the synchronous form.
    EXPECT_EQ(bridge().GetExecuteScriptResult(FPage, u"boom()").VarType(), Variant::varEmpty);

    // The asynchronous form receives the error text, on the GUI thread.
    std::vector<std::pair<Variant, String>> outcomes;
    bool on_gui = false;
    // The callback form receives the value and an error text built from the message, line, column
    // and script.
    bridge().GetExecuteScriptResultProc(FPage, u"boom()", [&](const Variant& v, const String& e) {
        outcomes.emplace_back(v, e);
        on_gui = on_gui_thread();
    });
    // The callback comes through the engine's loop, so the loop must be served until it runs.
    ASSERT_TRUE(pump_until([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes[0].first.VarType(), Variant::varEmpty);
    EXPECT_EQ(outcomes[0].second,
              u"执行脚本时发生异常：\r\n信息：Error: 出错了\r\n位置:第 3 行 7 列\r\n脚本:\r\nboom()");
    EXPECT_TRUE(on_gui);
}

// A null page ends both forms at once, with no message sent.
TEST_F(JsExtentionTest, WithoutAPageNothingIsSentOrWaitedFor) {
    control().reset();
    bool called = false;
    bridge().GetAsStringProc(ICefBrowser(), u"x", [&](const Variant&, const String&) { called = true; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bridge().GetAsString(ICefBrowser(), u"x"), u"");
    // The synchronous call returns empty without waiting for a reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Gives any queued callback the chance to run, so called staying false means none was ever
    // scheduled.
    pump_until([] { return false; }, 100);
    EXPECT_FALSE(called);
    EXPECT_EQ(bridge().PendingCount(), 0);
    EXPECT_TRUE(control().calls("browser.send_process_message").empty());
}

// The reply's name is matched without regard to case in the browser, exactly in the renderer.
TEST_F(JsExtentionTest, ReplyNamesAndRequestNamesAreMatchedAsEachSideSays) {
    // This hook answers with a reply name that differs from the usual one only in case, carrying
    // the request's id from argument 0, the text in 1 and an empty error in 2; the browser still
    // accepts it.
    auto& renderer = TWebBApp::RenderProcessHandler();
    renderer.js_extention_message = [](const ICefBrowser& b, const ICefProcessMessage& m) {
        const ICefProcessMessage reply = ICefProcessMessage::New(u"@WebBrowser_ToBrowser_JSExtention");
        const ICefListValue args = reply.GetArgumentList();
        args.SetSize(3);
        args.SetString(0, m.GetArgumentList().GetString(0));
        args.SetString(1, u"answered");
        args.SetString(2, u"");
        b.SendProcessMessage(PID_BROWSER, reply);
    };
    EXPECT_EQ(bridge().GetAsString(FPage, u"x"), u"answered");
    // Back to the normal handler before the second half.
    renderer.js_extention_message = &HandleJsExtentionMessage;

    control().reset();
    // A request name that differs only in case reaches the renderer, is not taken as its own
    // (handled=0) and is never answered.
    const ICefProcessMessage request = ICefProcessMessage::New(u"@WebBrowser_ToRender_JsExtention");
    request.GetArgumentList().SetString(0, u"{id}");
    ASSERT_TRUE(FPage.SendProcessMessage(PID_RENDERER, request));
    ASSERT_TRUE(pump_until([&] { return !control().calls("renderer.process_message_received").empty(); }));
    EXPECT_NE(control().calls("renderer.process_message_received")[0].detail.find("handled=0"), std::string::npos);
    // Waits long enough for any reply before counting.
    pump_until([] { return false; }, 100);
    EXPECT_EQ(replies_received(), 0u) << "not answered";
}

TEST_F(JsExtentionTest, AnUnknownOperationIsNotAnswered) {
    control().reset();
    const ICefProcessMessage request = ICefProcessMessage::New(torender_jsextention_message);
    const ICefListValue args = request.GetArgumentList();
    args.SetString(0, u"{id}");
    // Operation 9 is not one the renderer performs: the name is taken (handled=1), yet no reply is
    // sent.
    args.SetInt(1, 9);
    args.SetString(2, u"x");
    ASSERT_TRUE(FPage.SendProcessMessage(PID_RENDERER, request));
    ASSERT_TRUE(pump_until([&] { return !control().calls("renderer.process_message_received").empty(); }));
    EXPECT_NE(control().calls("renderer.process_message_received")[0].detail.find("handled=1"), std::string::npos);
    pump_until([] { return false; }, 100);
    EXPECT_EQ(replies_received(), 0u);
}

// A renderer that takes long is waited for: the call has no time limit and still gets its reply.
TEST_F(JsExtentionTest, ASlowReplyIsWaitedFor) {
    set_global(L"v", "string", L"value");
    std::atomic<bool> release{false};
    hold_requests(release);
    // Releases the held request after 1500 ms; the call must block for at least 1400 ms and still
    // return the value.
    std::thread releaser([&] {
        ::Sleep(1500);
        release = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bridge().GetAsString(FPage, u"v"), u"value");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    // The thread holds references to locals, so it is joined before the test returns.
    releaser.join();
    EXPECT_EQ(bridge().PendingCount(), 0);
    TWebBApp::RenderProcessHandler().js_extention_message = &HandleJsExtentionMessage;
}

// When no reply can come the call ends with no value: its page closed while it waits, or it sits in the
// engine's own work, which cannot deliver one until it returns.
TEST_F(JsExtentionTest, ACallThatCannotBeAnsweredEndsWithNoValue) {
    // First case: the page is closed while the call waits for a held request.
    set_global(L"v", "string", L"value");
    std::atomic<bool> release{false};
    hold_requests(release);
    const int id = FPage.GetIdentifier();
    // The queued close runs during the wait that follows.
    Queue([&] { FView->CloseBrowser(id, -1); });
    EXPECT_EQ(bridge().GetAsString(FPage, u"v"), u"");
    EXPECT_EQ(FView->BrowserCount(), 0);
    EXPECT_EQ(bridge().PendingCount(), 0);
    // Its late answer finds nothing waiting.
    release = true;
    // Releasing the held request lets its late reply arrive, up to 2 s, with nothing left waiting
    // for it.
    pump_until([&] { return replies_received() == 1; }, 2000);
    EXPECT_EQ(bridge().PendingCount(), 0);
    TWebBApp::RenderProcessHandler().js_extention_message = &HandleJsExtentionMessage;

    // Second case: a fresh page, and a call made inside the status callback, within the engine's
    // own work on the GUI thread.
    FView->AddPage(u"http://b.test/", u"");
    ASSERT_TRUE(pump_until([&] { return FView->BrowserCount() == 1; }));
    const ICefBrowser page = FView->ActiveBrowser();
    String inside = u"(not run)";
    std::chrono::steady_clock::duration took{};
    FSink.on_status = [&] {
        const auto start = std::chrono::steady_clock::now();
        inside = bridge().GetAsString(page, u"v");
        took = std::chrono::steady_clock::now() - start;
    };
    // Runs the page's "status" callback on the ui thread with the text "working"; inject must
    // report 1.
    ASSERT_EQ(inject(page.GetIdentifier(), "status", "ui", L"working"), 1);
    ASSERT_TRUE(pump_until([&] { return inside != u"(not run)"; }));
    FSink.on_status = nullptr;
    EXPECT_EQ(inside, u"");
    // Inside the engine's work the call gives up at once rather than wait for a reply that cannot
    // come until the callback returns.
    EXPECT_LT(took, std::chrono::seconds(2));
    // The request itself went, and the answer that comes afterwards is dropped.
    EXPECT_TRUE(pump_until([&] { return replies_received() == 2; }));
    EXPECT_EQ(bridge().PendingCount(), 0);
    // Outside the callback the same page answers normally again.
    EXPECT_EQ(bridge().GetAsString(page, u"v"), u"value");
}

// Any bridge may ask about any page: the reply comes through the page's own view. When that view goes
// before the answer, the call ends with no value.
TEST_F(JsExtentionTest, ABridgeAsksAboutAnotherViewsPage) {
    set_global(L"v", "string", L"value");
    // A second view on the same form, with its own page.
    auto* other = new TBrowserView(FForm, &FSink, &FOptions);
    other->SetParent(FForm);
    other->SetBounds(0, 0, 200, 200);
    other->AddPage(u"http://other.test/", u"");
    ASSERT_TRUE(pump_until([&] { return other->BrowserCount() == 1; }));
    const ICefBrowser page = other->ActiveBrowser();
    // Each view's bridge asks about the other view's page; the reply comes through the page's own
    // view.
    EXPECT_EQ(bridge().GetAsString(page, u"v"), u"value");
    EXPECT_EQ(other->JsExtention().GetAsString(FPage, u"v"), u"value");

    std::atomic<bool> release{false};
    hold_requests(release);
    // The other view goes while its page's request is held, so the call ends with no value.
    Queue([&] { delete other; });
    EXPECT_EQ(bridge().GetAsString(page, u"v"), u"");
    EXPECT_EQ(bridge().PendingCount(), 0);
    release = true;
    TWebBApp::RenderProcessHandler().js_extention_message = &HandleJsExtentionMessage;
}

// Extensions made from values: a script's reads and writes of the extension's name reach the value
// through the handler's native functions; scalars take what the script writes, type included.
TEST_F(JsExtentionTest, AValueExtensionIsReadAndWrittenByScript) {
    // Five extensions made from values, one of each kind including an empty one.
    WebBApp->RegisterClasses({{u"number", u"", nullptr, typed_value(41)},
                              {u"flag", u"", nullptr, typed_value(true)},
                              {u"ratio", u"", nullptr, typed_value(2.5)},
                              {u"text", u"", nullptr, typed_value(u"文字")},
                              {u"nothing", u"", nullptr, typed_value()}});
    // Runs the renderer's WebKit-initialised handler directly through its C table, so the
    // registered extensions are set up before the scripts below read them.
    cef_render_process_handler_t* h = TWebBApp::RenderProcessHandler().cef();
    h->on_web_kit_initialized(h);
    struct row {
        const char16_t* name;
        Variant read;
    };
    const row rows[] = {
        {u"number", Variant(41)}, {u"flag", Variant(true)}, {u"ratio", Variant(2.5)},
        {u"text", Variant(u"文字")}, {u"nothing", Variant()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(string_to_utf8(r.name));
        EXPECT_EQ(bridge().GetExecuteScriptResult(FPage, r.name), r.read);
    }
    // The value takes an integer, then a string, and its type follows whatever was written last.
    bridge().SetAsInteger(FPage, u"number", 7);
    EXPECT_EQ(bridge().GetAsInteger(FPage, u"number"), 7);
    bridge().SetAsString(FPage, u"number", u"seven");
    EXPECT_EQ(bridge().GetExecuteScriptResult(FPage, u"number"), Variant(u"seven"));
    bridge().SetAsBoolean(FPage, u"flag", false);
    EXPECT_EQ(bridge().GetExecuteScriptResult(FPage, u"flag"), Variant(false));
    // The empty value takes a float.
    bridge().SetAsFloat(FPage, u"nothing", 0.25);
    EXPECT_EQ(bridge().GetAsFloat(FPage, u"nothing"), 0.25);
    // Each value lives in its own handler: the others are untouched.
    EXPECT_EQ(bridge().GetAsString(FPage, u"text"), u"文字");
}

// An object registered by class: script sees its published properties live, and what script writes
// reaches the object; a value that does not fit a property is refused with the script's exception.
TEST_F(JsExtentionTest, AnObjectExtensionReadsAndWritesThePublishedProperties) {
    // The test and the extension share one object, so a change on either side shows on the other.
    const auto fonts = std::make_shared<TChromiumFontOptions>();
    fonts->SetDefaultFontSize(16);
    fonts->SetRemoteFonts(STATE_ENABLED);
    WebBApp->RegisterClasses(std::vector<typed_value::object_ref>{fonts});
    cef_render_process_handler_t* h = TWebBApp::RenderProcessHandler().cef();
    h->on_web_kit_initialized(h);
    const auto run = [&](const char16_t* script) { return bridge().GetExecuteScriptResult(FPage, script); };
    EXPECT_EQ(run(u"TChromiumFontOptions.DefaultFontSize"), Variant(16));
    EXPECT_EQ(run(u"TChromiumFontOptions.RemoteFonts"), Variant(u"STATE_ENABLED"));
    // A change made to the object after registration is read live by script.
    fonts->SetFixedFontFamily(u"Consolas");
    EXPECT_EQ(run(u"TChromiumFontOptions.FixedFontFamily"), Variant(u"Consolas"));

    // Writes by script assignment; their results are not needed.
    run(u"TChromiumFontOptions.SerifFontFamily='Georgia'");
    run(u"TChromiumFontOptions.MinimumFontSize=9");
    run(u"TChromiumFontOptions.RemoteFonts='STATE_DISABLED'");
    EXPECT_EQ(fonts->SerifFontFamily(), u"Georgia");
    EXPECT_EQ(fonts->MinimumFontSize(), 9);
    EXPECT_EQ(fonts->RemoteFonts(), STATE_DISABLED);

    // Reset so that only the exception from the bad write is counted.
    control().reset();
    // 'big' does not fit the integer property: the object keeps 16, and script gets one exception.
    run(u"TChromiumFontOptions.DefaultFontSize='big'");
    EXPECT_EQ(fonts->DefaultFontSize(), 16);
    const auto thrown = control().calls("v8.exception");
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_EQ(thrown[0].detail, "invalid value for property DefaultFontSize");
}

// Calls that overlap each return their own reply: one nested in the wait of another on the GUI thread, one
// from another thread.
TEST_F(JsExtentionTest, OverlappingCallsEachGetTheirOwnReply) {
    set_global(L"slow", "string", L"slow value");
    set_global(L"fast", "string", L"fast value");
    set_global(L"other", "string", L"other value");
    auto& renderer = TWebBApp::RenderProcessHandler();
    renderer.js_extention_message = [](const ICefBrowser& b, const ICefProcessMessage& m) {
        // Argument 2 is the name asked for; only the slow request is delayed, 300 ms.
        if (m.GetArgumentList().GetString(2) == u"slow") ::Sleep(300);
        HandleJsExtentionMessage(b, m);
    };
    String nested, from_thread;
    std::atomic<bool> thread_done{false};
    std::thread worker;
    // Runs during the slow call's wait: it starts a worker that calls from another thread, then
    // makes a nested call on the GUI thread while the slow one is still pending.
    Queue([&] {
        worker = std::thread([&] {
            from_thread = bridge().GetAsString(FPage, u"other");
            thread_done = true;
        });
        nested = bridge().GetAsString(FPage, u"fast");
    });
    EXPECT_EQ(bridge().GetAsString(FPage, u"slow"), u"slow value");
    EXPECT_EQ(nested, u"fast value");
    // The worker's reply also comes through the loop being served here.
    ASSERT_TRUE(pump_until([&] { return thread_done.load(); }));
    worker.join();
    EXPECT_EQ(from_thread, u"other value");
    EXPECT_EQ(bridge().PendingCount(), 0);
    renderer.js_extention_message = &HandleJsExtentionMessage;
}

TEST_F(JsExtentionTest, RunInRenderProcessRunsTheClosureInTheRenderer) {
    // Records what the closure saw; on_gui starts true, so false proves the closure ran off the
    // GUI thread.
    struct seen {
        std::atomic<bool> ran{false};
        int page = 0;
        bool context = false;
        void* data = nullptr;
        bool on_gui = true;
    } s;
    int data = 0;
    // The closure and the data pointer are sent to the active page's renderer, where it runs with
    // the page and a script context.
    FView->RunInRenderProcess(
        [&s](const ICefBrowser& b, const ICefv8Context& c, void* d) {
            s.page = b ? b.GetIdentifier() : 0;
            s.context = static_cast<bool>(c);
            s.data = d;
            s.on_gui = on_gui_thread();
            s.ran = true;
        },
        &data);
    ASSERT_TRUE(pump_until([&] { return s.ran.load(); }));
    EXPECT_EQ(s.page, FPage.GetIdentifier());
    EXPECT_TRUE(s.context);
    EXPECT_EQ(s.data, &data);
    EXPECT_FALSE(s.on_gui);

    // With single-process mode off the call raises an exception with its message; the mode is set
    // back afterwards.
    WebBApp->SetCefSingleProcess(false);
    try {
        FView->RunInRenderProcess([](const ICefBrowser&, const ICefv8Context&, void*) {}, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"暂时只支持单进程模式");
    }
    WebBApp->SetCefSingleProcess(true);
}

TEST_F(JsExtentionTest, RunInRenderProcessWithoutAnActivePageDoesNothing) {
    // A view with no owner and no page; as a stack object it is destroyed when the test body
    // returns.
    TBrowserView empty(nullptr, &FSink, &FOptions);
    empty.SetParent(FForm);
    control().reset();
    bool ran = false;
    empty.RunInRenderProcess([&](const ICefBrowser&, const ICefv8Context&, void*) { ran = true; }, nullptr);
    pump_until([] { return false; }, 100);
    EXPECT_FALSE(ran);
    // Without an active page the closure never runs and nothing is sent.
    EXPECT_TRUE(control().calls("browser.send_process_message").empty());
}

// The form goes while a call waits for its reply: the call still ends, and nothing is touched afterwards.
TEST_F(JsExtentionTest, TheViewMayGoWhileACallWaits) {
    set_global(L"v", "string", L"value");
    auto& renderer = TWebBApp::RenderProcessHandler();
    // Each request is delayed 200 ms, long enough for the queued deletion to run during the wait.
    renderer.js_extention_message = [](const ICefBrowser& b, const ICefProcessMessage& m) {
        ::Sleep(200);
        HandleJsExtentionMessage(b, m);
    };
    // The bridge reference is taken before the form can go.
    TWebBJsExtention& waiting = bridge();
    Queue([&] {
        delete FForm;
        FForm = nullptr;
        FView = nullptr;
    });
    // The call works from its own copy of the page handle.
    const ICefBrowser page = FPage;
    EXPECT_EQ(waiting.GetAsString(page, u"v"), u"");
    // Shows the queued deletion ran during the wait; TearDown then finds no form to delete.
    EXPECT_EQ(FForm, nullptr);
    renderer.js_extention_message = &HandleJsExtentionMessage;
}

} // namespace
} // namespace kq
