#include "tests/engine/StandinHarness.h"

#include <sstream>
#include <stdexcept>

#include "testengine/ControlExports.h"
#include "framework/Win32.h"

namespace kq::test {

String standin_path(const wchar_t* file) {
    wchar_t exe[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    String path = from_wide(exe, n);
    // Everything after the last slash or backslash is erased. With no separator, npos + 1 wraps to
    // 0, so the whole path is erased and only the file name is returned.
    path.erase(path.find_last_of(u"\\/") + 1);
    return path + from_wide(file);
}

// The handle is read once, here. A control made before library.load keeps a null module, and every
// export through it raises.
standin_control::standin_control(const engine_library& library) : FModule(library.module()) {}

standin_control::any_function standin_control::export_address(const char* name) const {
    if (!FModule) throw std::runtime_error(std::string("the stand-in engine is not loaded: no export ") + name);
    const auto address = reinterpret_cast<any_function>(::GetProcAddress(FModule, name));
    if (!address) throw std::runtime_error(std::string("the stand-in engine has no export ") + name);
    return address;
}

void standin_control::reset() const { function<decltype(&standin_reset)>("standin_reset")(); }

std::vector<recorded_call> standin_control::calls() const {
    const auto text_of = function<decltype(&standin_calls_text)>("standin_calls_text");
    // The first call, with a null buffer, returns the text's length. The second call writes into
    // the string and is told about room for the terminator that std::string keeps past size().
    std::string text(text_of(nullptr, 0), '\0');
    text_of(text.data(), text.size() + 1);
    std::vector<recorded_call> result;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find('\t');
        const size_t b = line.find('\t', a + 1);
        // Each line is split at its first two tabs. For "ui\tcef_shutdown\tbrowsers=0", a is 2 and
        // b is 15, which gives thread "ui", name "cef_shutdown" and detail "browsers=0".
        result.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return result;
}

std::vector<recorded_call> standin_control::calls(const std::string& name) const {
    std::vector<recorded_call> result;
    // The temporary vector lives for the whole loop, so its entries can be moved out.
    for (recorded_call& c : calls()) {
        if (c.name == name) result.push_back(std::move(c));
    }
    return result;
}

int standin_control::live(const char* kind) const {
    // live_total passes a null kind here.
    return function<decltype(&standin_live_count)>("standin_live_count")(kind);
}

} // namespace kq::test
