// Holds a Wine session open for the test programs that run in it. The first program of a session starts
// its desktop process and waits for it a limited time; on a busy machine that wait can run out, and that
// program then has no window driver for the rest of its life. The test harness therefore starts this
// program first (again, until it succeeds) and keeps it running: the test programs find the desktop up.
// Prints "ready" once a top-level window could be made, then waits until the session is ended; ends with
// 3, naming the cause, when no window can be made.
#include <windows.h>

#include <cstdio>

int main() {
    ::SetLastError(0);
    const HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        std::printf("wine_session: no top-level window could be made (error %lu): the session has no window "
                    "driver\n",
                    ::GetLastError());
        return 3;
    }
    // Never shown, so no test meets it on the screen; the thread stays on the desktop, which keeps it up.
    ::DestroyWindow(window);
    std::printf("ready\n");
    std::fflush(stdout);
    ::Sleep(INFINITE);
    return 0;
}
