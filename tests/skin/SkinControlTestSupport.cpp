/*
 * Reads back a window's pixels and drives real mouse and keyboard input for tests. window_pixels
 * copies the window's rectangle, from the window's own DC or from the screen, into a 32-bit
 * top-down DIB section and keeps each pixel as 0x00RRGGBB; save writes those pixels as a 24-bit
 * bottom-up BMP. The input helpers build one INPUT record per call and pass it to SendInput.
 * mouse_to_from_thread_of hooks the window's thread and sends it a registered message, so that
 * thread runs mouse_to itself. double_click_hand presses on another thread so the caller can keep
 * pumping messages.
 */
#include "SkinControlTestSupport.h"

#include "framework/Win32Handles.h"

#include <cstdio>

namespace kq::test {

window_pixels::window_pixels(HWND window, read_from source) {
    RECT r{};
    ::GetWindowRect(window, &r);
    FWidth = r.right - r.left;
    FHeight = r.bottom - r.top;
    // One zero per pixel, row after row, so at(x, y) reads index y * FWidth + x.
    FPixels.assign(static_cast<size_t>(FWidth * FHeight), 0);
    BITMAPINFO bi{};
    // A negative height makes the DIB top-down, so its first row is the window's top row, in
    // FPixels order. At 32 bits per pixel each row has no padding, so the bits can be read as one
    // uint32 per pixel.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), FWidth, -FHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const bool own = source == read_from::window;
    // A window DC's origin is the window's own corner, so the copy starts at (0, 0). The screen DC
    // needs the window's screen position as the source offset.
    const HDC screen = own ? ::GetWindowDC(window) : ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, FWidth, FHeight, screen, own ? 0 : r.left, own ? 0 : r.top, SRCCOPY);
    ::GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    // Drops the top byte so that only 0x00RRGGBB is kept.
    for (size_t i = 0; i < FPixels.size(); ++i) FPixels[i] = p[i] & 0xFFFFFFu;
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(own ? window : nullptr, screen);
}

void window_pixels::save(const wchar_t* file) const {
    FILE* f = ::_wfopen(file, L"wb");
    if (!f)
        return;
    // BMP rows are padded to a multiple of 4 bytes. For example, a width of 5 gives 15 bytes, and
    // (15 + 3) & ~3 gives 16.
    const int row = (FWidth * 3 + 3) & ~3;
    BITMAPFILEHEADER fh{};
    // A positive height means the file is bottom-up, which is why the loop below writes the last
    // row first.
    BITMAPINFOHEADER ih{sizeof(BITMAPINFOHEADER), FWidth, FHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(row * FHeight);
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::vector<std::uint8_t> line(static_cast<size_t>(row), 0);
    for (int y = FHeight - 1; y >= 0; --y) {
        for (int x = 0; x < FWidth; ++x) {
            const std::uint32_t p = at(x, y);
            // BMP stores each pixel as blue, green, red, and the low byte of 0x00RRGGBB is blue.
            line[static_cast<size_t>(x * 3)] = static_cast<std::uint8_t>(p);
            line[static_cast<size_t>(x * 3 + 1)] = static_cast<std::uint8_t>(p >> 8);
            line[static_cast<size_t>(x * 3 + 2)] = static_cast<std::uint8_t>(p >> 16);
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
}

namespace {
void send_mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof input);
}
} // namespace

void mouse_to(POINT screen) {
    ::SetCursorPos(screen.x, screen.y);
    send_mouse(MOUSEEVENTF_MOVE); // a move of 0 makes the system look at the window under the cursor
}

namespace {
UINT move_message() {
    // Registered on first use and cached, so the hook and the sender compare the same message
    // number.
    static const UINT message = ::RegisterWindowMessageW(L"kq.test.mouse_to");
    return message;
}

// Runs on the window's thread, before its window procedure, which leaves the unknown message alone.
LRESULT CALLBACK move_on_this_thread(int code, WPARAM wparam, LPARAM lparam) {
    // For a WH_CALLWNDPROC hook, lparam points to the CWPSTRUCT of the message being sent.
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && sent->message == move_message())
        mouse_to({static_cast<LONG>(sent->wParam), static_cast<LONG>(sent->lParam)});
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}
} // namespace

bool mouse_to_from_thread_of(HWND window, POINT screen) {
    // The hook covers only the window's thread. unique_hhook removes it when this function
    // returns, which happens after the send below has been handled or has timed out.
    const unique_hhook hook(
        ::SetWindowsHookExW(WH_CALLWNDPROC, &move_on_this_thread, nullptr, ::GetWindowThreadProcessId(window, nullptr)));
    if (!hook)
        return false;
    DWORD_PTR ignored = 0;
    // Blocks until the window's thread has run the hook, which runs before the window procedure,
    // or until 5000 ms pass. A zero result counts as failure.
    return ::SendMessageTimeoutW(window, move_message(), static_cast<WPARAM>(screen.x), static_cast<LPARAM>(screen.y),
                                 SMTO_NORMAL, 5000, &ignored) != 0;
}

void left_down() { send_mouse(MOUSEEVENTF_LEFTDOWN); }
void left_up() { send_mouse(MOUSEEVENTF_LEFTUP); }

namespace {
void send_key(WORD key, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    // Passes the scan code that matches the virtual key, along with the key itself.
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    ::SendInput(1, &input, sizeof input);
}
} // namespace

void key_down(WORD key) { send_key(key, 0); }
void key_up(WORD key) { send_key(key, KEYEVENTF_KEYUP); }

std::jthread double_click_hand() {
    return std::jthread([] {
        // Two press-and-release pairs, with 30 ms after each down and each up.
        for (int i = 0; i < 2; ++i) {
            left_down();
            ::Sleep(30);
            left_up();
            ::Sleep(30);
        }
    });
}

} // namespace kq::test
