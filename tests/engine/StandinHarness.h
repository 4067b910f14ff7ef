#pragma once
// Loading the stand-in engine library and reaching its test-control exports.
#include <string>
#include <vector>

#include "engine/CefLibrary.h"
#include "framework/Win32.h"
#include "framework/Strings.h"

namespace kq::test {

// The path of a stand-in engine library built beside the test program.
String standin_path(const wchar_t* file = L"libcef.dll");

struct recorded_call {
    std::string thread;
    std::string name;
    std::string detail;
    bool operator==(const recorded_call&) const = default;
};

// The stand-in's control interface, reached through the loaded library.
class standin_control {
public:
    explicit standin_control(const engine_library& library);

    void reset() const;
    std::vector<recorded_call> calls() const;
    // Calls with this name only, in order.
    std::vector<recorded_call> calls(const std::string& name) const;
    int live(const char* kind) const;
    int live_total() const { return live(nullptr); }

    // The export of this name; one the loaded stand-in does not have (or a stand-in not loaded) raises
    // std::runtime_error naming it, which fails the test, where a call through null would end the program.
    template <class F>
    F function(const char* name) const {
        return reinterpret_cast<F>(export_address(name));
    }

private:
    using any_function = void (*)();
    any_function export_address(const char* name) const;

    HMODULE FModule;
};

} // namespace kq::test
