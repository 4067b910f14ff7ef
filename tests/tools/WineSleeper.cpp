// A Windows program for the Wine harness's own tests (wine_harness_test.sh): makes a top-level window, says
// nothing, and sleeps for the milliseconds given, or for ever; then says "slept N ms". As a session's keeper
// it is one that hangs without saying "ready"; as a program it is one that runs a while, and its last words
// tell a sleep that ran to its end from one cut short by its session's end (Wine ends such a program with
// status 0). Ends with 3 when no window can be made.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
    if (!window) return 3;
    const DWORD milliseconds = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : INFINITE;
    ::Sleep(milliseconds);
    ::DestroyWindow(window);
    std::printf("slept %lu ms\n", milliseconds);
    return 0;
}
