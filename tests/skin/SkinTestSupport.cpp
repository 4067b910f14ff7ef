/*
 * Sets up the test program's libraries and supplies skin store bytes and scratch folders. A gtest
 * global environment starts the graphics library and then, on Windows, the skin library, once
 * through global_set_up. Its TearDown shuts down only what got started. On Windows the two stores
 * come from the program's RCDATA resources; elsewhere they come from the files named by
 * KQ_TEST_SKIN_STORE_KQ and KQ_TEST_SKIN_STORE_SETUP, read once and cached. temp_working_folder
 * gives each instance a new folder as the current directory and restores the old directory on
 * destruction.
 */
#include "tests/skin/SkinTestSupport.h"

#include "graphics/Raster.h"
#include "tests/GlobalSetUp.h"

#include <gtest/gtest.h>

#include <fstream>

#ifdef _WIN32
#include "framework/ResourceStreams.h"
#include <windows.h>
#include "skin/Skin.h"
#include "skin/uSkinResDM.h"
#else
#include <fstream>
#include <iterator>
#endif

namespace kq::test {
namespace {

// The raster library first (the stores name its nearest resampler), then the skin library, which reads
// the test program's store (the installer's) as a program does.
struct skin_environment : ::testing::Environment {
    void SetUp() override {
        global_set_up([this] {
            graphics_startup();
            // FStarted records how far startup got, so if skin_startup throws it stays at graphics
            // and only graphics is shut down.
            FStarted = started::graphics;
#ifdef _WIN32
            skin_startup();
#endif
            FStarted = started::skin;
        });
    }
    void TearDown() override {
#ifdef _WIN32
        if (FStarted == started::skin) skin_shutdown();
#endif
        if (FStarted != started::nothing) graphics_shutdown();
    }
    enum class started { nothing, graphics, skin };
    started FStarted = started::nothing;
};

// Runs during static initialisation so the environment is registered before the tests run; gtest
// takes ownership of the object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new skin_environment);

} // namespace

#ifdef _WIN32
std::span<const std::uint8_t> kq_store_bytes() {
    return program_rcdata(u"KQSKINSTORE").value();
}

std::span<const std::uint8_t> setup_store_bytes() {
    return program_rcdata(skin_store_resource_name).value();
}

temp_working_folder::temp_working_folder() : FPrevious(std::filesystem::current_path()) {
    // The process id plus a per-process count keeps folders apart both within one run and across
    // concurrent runs.
    static int counter = 0;
    FPath = std::filesystem::temp_directory_path() /
            (L"kq-skin-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    // Clears anything left behind under the same name before the folder is made.
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
    std::filesystem::current_path(FPath);
}

temp_working_folder::~temp_working_folder() {
    // The error_code overloads keep the destructor from throwing if restoring or removing fails.
    std::error_code ignored;
    std::filesystem::current_path(FPrevious, ignored);
    std::filesystem::remove_all(FPath, ignored);
}

String temp_working_folder::write(const std::filesystem::path& name, std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = FPath / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return from_wide(file.wstring().c_str());
}
#else
namespace {
const std::vector<std::uint8_t>& file_bytes(const char* path) {
    static std::vector<std::uint8_t> kq, setup;
    // Any path other than the KQ store's is cached in the setup store's vector.
    auto& bytes = std::string_view(path) == KQ_TEST_SKIN_STORE_KQ ? kq : setup;
    // An empty cache means the file has not been read yet, so an empty or missing file is read
    // again on every call.
    if (bytes.empty()) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}
} // namespace

std::span<const std::uint8_t> kq_store_bytes() {
    return file_bytes(KQ_TEST_SKIN_STORE_KQ);
}

std::span<const std::uint8_t> setup_store_bytes() {
    return file_bytes(KQ_TEST_SKIN_STORE_SETUP);
}
#endif

} // namespace kq::test
