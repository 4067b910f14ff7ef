#include "framework/WindowLayer.h"

#include "framework/Controls.h"
#include "framework/Forms.h"
#include "tests/framework/raised.h"
#include "VisualFixture.h"

using namespace kq;

namespace {

using WindowCreation = test::visual_test;

constexpr wchar_t refusing_class[] = L"KQRefusesCreation";

// A control whose window answers WM_NCCREATE with FALSE: the system makes no window and sets no code.
class TRefusingControl : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_NCCREATE) {
            message.Result = FALSE;
            return;
        }
        TCustomControl::WndProc(message);
    }
};

// A control whose class name another window procedure took first: its window is made, but never reaches the
// framework's procedure.
class TForeignClassControl : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
};

} // namespace

// A code left set by an earlier call (1400, which a successful top-level creation can leave) must not be
// reported as the reason, and a failure the system gives no code for names the class. (A top-level window
// that refuses WM_NCCREATE is no case here: the system sets 1400 itself while it takes the window down.)
TEST_F(WindowCreation, AFailureIsReportedWithItsOwnCodeOrTheClassName) {
    register_window_class(refusing_class);
    TForm* form = CreateForm<TForm>(Application);
    struct row {
        const char* what;
        const wchar_t* cls;
        DWORD style;
        HWND parent;
        std::uint32_t code;
        String message;
    };
    const row rows[] = {
        {"window refusing WM_NCCREATE", refusing_class, WS_CHILD, form->Handle(), 0,
         u"A call to an OS function failed (window class KQRefusesCreation)"},
        // The code Wine gives; Windows gives ERROR_CANNOT_FIND_WND_CLASS.
        {"class never registered", L"KQNeverRegistered", WS_POPUP, nullptr, ERROR_CLASS_DOES_NOT_EXIST,
         u"System Error.  Code: 1411.\r\n" + SysErrorMessage(ERROR_CLASS_DOES_NOT_EXIST)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        HWND stored = nullptr;
        const window_binding refusing{nullptr, [](TMessage& m) { m.Result = m.Msg == WM_NCCREATE ? FALSE : 0; },
                                      &stored};
        ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        try {
            create_bound_window(0, r.cls, L"", r.style, 0, 0, 10, 10, r.parent, refusing);
            ADD_FAILURE() << "not raised";
        } catch (const EOSError& e) {
            EXPECT_EQ(e.ErrorCode, r.code);
            EXPECT_EQ(e.Message(), r.message);
        }
        EXPECT_EQ(stored, nullptr) << "no handle kept of a window that was not made";
    }
    delete form;
}

TEST_F(WindowCreation, ASuccessfulCreationRaisesNothingWhateverCodeItLeaves) {
    register_window_class(refusing_class);
    HWND stored = nullptr;
    const window_binding accepting{
        nullptr, [&](TMessage& m) { m.Result = ::DefWindowProcW(stored, m.Msg, m.WParam, m.LParam); }, &stored};
    for (const DWORD left_before : {DWORD{0}, DWORD{ERROR_INVALID_WINDOW_HANDLE}}) {
        ::SetLastError(left_before);
        HWND window = nullptr;
        EXPECT_NO_THROW(window = create_bound_window(0, refusing_class, L"", WS_POPUP, 0, 0, 10, 10, nullptr, accepting));
        EXPECT_NE(window, nullptr);
        EXPECT_EQ(window, stored);
        ::DestroyWindow(window);
        EXPECT_EQ(stored, nullptr);
    }
}

namespace {

// A control of class C placed on a form asks for its window: the error names its class, and it keeps no
// handle.
template <class C>
void expect_no_window_for(const String& class_name) {
    TForm* form = CreateForm<TForm>(Application);
    form->HandleNeeded();
    auto* control = new C(form);
    ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(raised_message<EOSError>([&] {
                  control->SetParent(form);
                  control->Handle();
              }),
              u"A call to an OS function failed (window class " + class_name + u")");
    EXPECT_FALSE(control->HandleAllocated());
    delete form;
}

} // namespace

TEST_F(WindowCreation, AControlWhoseWindowIsNotMadeNamesItsClassAndHasNoHandle) {
    expect_no_window_for<TRefusingControl>(u"TRefusingControl");
}

TEST_F(WindowCreation, AControlWhoseWindowIsMadeButNeverBoundNamesItsClassAndHasNoHandle) {
    WNDCLASSEXW foreign{};
    foreign.cbSize = sizeof foreign;
    foreign.lpfnWndProc = ::DefWindowProcW;
    foreign.hInstance = ::GetModuleHandleW(nullptr);
    foreign.lpszClassName = L"TForeignClassControl";
    ASSERT_NE(::RegisterClassExW(&foreign), 0);
    expect_no_window_for<TForeignClassControl>(u"TForeignClassControl");
}
