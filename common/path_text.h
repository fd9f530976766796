// A std::filesystem path as the UTF-8 text the core passes around: path::string() would give the
// ANSI code page on Windows.
#pragma once

#include <filesystem>
#include <string>

namespace tovu::platform {

inline std::string path_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace tovu::platform
