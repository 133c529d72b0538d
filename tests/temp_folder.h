// Private folders for tests and benchmarks.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

namespace velmora_test {

// A new empty folder under the temporary folder, named prefix-<time>-<random>-<serial>; empty
// when none could be made. Test programs run at once: the random part keeps their names apart,
// and a name another process took meanwhile only moves on to the next one.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
    static std::atomic<int> serial{0};
    static const unsigned salt = std::random_device{}();
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    for (int i = 0; i < 1000 && !ec; ++i) {
        auto p = base / (prefix + "-" + std::to_string(uint64_t(std::time(nullptr))) + "-" + std::to_string(salt) + "-" +
                         std::to_string(serial.fetch_add(1)));
        std::error_code made;
        if (std::filesystem::create_directory(p, made) && !made) return p;
    }
    return {};
}

}  // namespace velmora_test
