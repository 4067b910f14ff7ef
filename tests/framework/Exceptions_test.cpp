/*
 * Checks the exception classes: their text messages and matching UTF-8 what(), their inheritance,
 * and the messages RaiseLastOSError builds from a given code or from the thread's last error. It
 * also checks how exception_message reads any thrown value. The ExceptionEdge fixture installs a
 * handler that records messages, so guard_callback's handling can be observed. The deferred form
 * of guard_callback stores the first failure for rethrow_pending instead of calling that handler.
 */
#include "framework/Exceptions.h"

#include "tests/framework/raised.h"

#include <gtest/gtest.h>

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

using namespace kq;

namespace {

// Replaces the application's handler for one test and puts the old one back.
class ExceptionEdge : public testing::Test {
protected:
    // The previous handler is saved first so that TearDown can put it back. Without that, later
    // tests would keep recording into seen.
    void SetUp() override {
        saved = get_exception_handler();
        seen.clear();
        set_exception_handler([](const std::exception_ptr& e) { seen.push_back(exception_message(e)); });
    }
    void TearDown() override { set_exception_handler(saved); }

    // The member is static because a captureless lambda cannot reach an instance member but can
    // reach a static one.
    static inline std::vector<String> seen;
    exception_handler saved = nullptr;
};

// Returns the message of the EOSError raised for this code and checks that the error carries the
// same code.
String os_error_text(std::uint32_t code) {
    try {
        RaiseLastOSError(code);
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, code);
        return e.Message();
    }
    return u"not raised";
}

} // namespace

TEST(Exception, MessageAndWhatAgree) {
    Exception e(u"招标 failed");
    EXPECT_EQ(e.Message(), u"招标 failed");
    // what() gives the message's UTF-8 bytes and follows SetMessage.
    EXPECT_STREQ(e.what(), "\xE6\x8B\x9B\xE6\xA0\x87 failed");
    e.SetMessage(u"投标");
    EXPECT_EQ(e.Message(), u"投标");
    EXPECT_STREQ(e.what(), "\xE6\x8A\x95\xE6\xA0\x87");
}

TEST(EAssertionFailed, NamesSourceAndLineWhenGiven) {
    EXPECT_EQ(EAssertionFailed(u"Invalid Ease Type").Message(), u"Invalid Ease Type");
    // When a source and a line are given, they are appended in parentheses.
    EXPECT_EQ(EAssertionFailed(u"Assertion failure", u"WebB.Core.WebBrowser", 1279).Message(),
              u"Assertion failure (WebB.Core.WebBrowser, line 1279)");
}

TEST(ERangeError, FixedText) { EXPECT_EQ(ERangeError().Message(), u"Range check error"); }

// Each throw must be caught as its base class, which shows the chain up to std::exception.
TEST(Exception, FilerErrorsAreStreamErrors) {
    EXPECT_THROW(throw EReadError(u"x"), EFilerError);
    EXPECT_THROW(throw EWriteError(u"x"), EStreamError);
    EXPECT_THROW(throw EFOpenError(u"x"), EStreamError);
    EXPECT_THROW(throw EFCreateError(u"x"), Exception);
    EXPECT_THROW(throw EConvertError(u"x"), std::exception);
}

TEST(RaiseLastOSError, MessageCarriesCodeAndSystemText) {
    // Code 0 yields a generic text with no system message.
    EXPECT_EQ(os_error_text(0), u"A call to an OS function failed");
    const std::uint32_t not_found = 2; // ERROR_FILE_NOT_FOUND and ENOENT alike
    const String reason = SysErrorMessage(not_found);
    ASSERT_FALSE(reason.empty());
    // The system text must end in a visible character, so any trailing line break is trimmed.
    EXPECT_GT(reason.back(), u' ') << "no trailing line break";
    EXPECT_EQ(os_error_text(not_found), u"System Error.  Code: 2.\r\n" + reason);
}

// The description of what failed is added only for code 0. With a real code, the system text
// replaces it.
TEST(RaiseLastOSError, NamesWhatTheCallFailedOnOnlyWhenTheSystemGaveNoCode) {
    EXPECT_EQ(raised_message<EOSError>([] { RaiseLastOSError(0, u"window class TForm1"); }),
              u"A call to an OS function failed (window class TForm1)");
    EXPECT_EQ(raised_message<EOSError>([] { RaiseLastOSError(2, u"window class TForm1"); }),
              u"System Error.  Code: 2.\r\n" + SysErrorMessage(2));
}

// With no argument, the code comes from GetLastError on Windows and from errno elsewhere.
TEST(RaiseLastOSError, TakesTheThreadsLastError) {
#ifdef _WIN32
    ::SetLastError(5);
#else
    errno = 5;
#endif
    try {
        RaiseLastOSError();
        FAIL() << "not raised";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, 5u);
        EXPECT_EQ(e.Message(), u"System Error.  Code: 5.\r\n" + SysErrorMessage(5));
    }
}

TEST(ExceptionMessage, ReadsEveryKindOfException) {
    EXPECT_EQ(exception_message(std::make_exception_ptr(EListError(u"List index out of bounds (3)"))),
              u"List index out of bounds (3)");
    EXPECT_EQ(exception_message(std::make_exception_ptr(std::runtime_error("\xE6\x8A\x95"))), u"投");
    // A thrown value that is not an exception gets a fixed text.
    EXPECT_EQ(exception_message(std::make_exception_ptr(42)), u"Unknown exception");
}

// The fallback is returned only when the callback throws. In that case the exception goes to the
// handler, and the void form does the same.
TEST_F(ExceptionEdge, GuardCallbackReturnsResultOrFallback) {
    EXPECT_EQ(guard_callback(-1, [] { return 7; }), 7);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(guard_callback(-1, []() -> int { throw Exception(u"in callback"); }), -1);
    guard_callback([] { throw std::logic_error("void callback"); });
    EXPECT_EQ(seen, (std::vector<String>{u"in callback", u"void callback"}));
}

// A handler that throws must not let the exception escape, and the fallback is still returned.
TEST_F(ExceptionEdge, ThrowingHandlerIsContained) {
    set_exception_handler([](const std::exception_ptr&) { throw Exception(u"handler failed"); });
    EXPECT_EQ(guard_callback(0, []() -> int { throw Exception(u"x"); }), 0);
}

// A null handler selects the default, which writes the message to stderr.
TEST_F(ExceptionEdge, DefaultHandlerWritesMessage) {
    set_exception_handler(nullptr);
    testing::internal::CaptureStderr();
    guard_callback([] { throw EConvertError(u"'x' is not a valid integer value"); });
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'x' is not a valid integer value"), std::string::npos);
}

// Only the first failure is kept and the second is dropped. rethrow_pending clears pending and
// does nothing when it is empty.
TEST_F(ExceptionEdge, DeferredGuardKeepsFirstExceptionForRethrow) {
    std::exception_ptr pending;
    EXPECT_EQ(guard_callback(pending, 0, [] { return 1; }), 1);
    EXPECT_FALSE(pending);
    EXPECT_EQ(guard_callback(pending, 0, []() -> int { throw EListError(u"first"); }), 0);
    EXPECT_EQ(guard_callback(pending, 0, []() -> int { throw EConvertError(u"second"); }), 0);
    EXPECT_TRUE(seen.empty()) << "stored, not handed to the application";
    try {
        rethrow_pending(pending);
        FAIL() << "not rethrown";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"first");
    }
    EXPECT_FALSE(pending);
    EXPECT_NO_THROW(rethrow_pending(pending));
}
