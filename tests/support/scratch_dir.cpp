#include "scratch_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace tovu::testing {

namespace {

bool writable_dir(const char* path) { return path && *path && ::access(path, W_OK | X_OK) == 0; }

}  // namespace

ScratchDir::ScratchDir(Where where) {
    const char* base = where == Where::RamBacked && writable_dir("/dev/shm") ? "/dev/shm" : nullptr;
    std::string pattern;
    if (base) pattern = std::string(base) + "/tovu-XXXXXX";
    else pattern = (std::filesystem::temp_directory_path() / "tovu-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory: " + pattern);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void RecordingDisplay::set_date_text(const std::string& text) {
    calls.push_back("date=" + text);
    date = text;
}

void RecordingDisplay::set_value_text(std::size_t index, const std::string& text) {
    calls.push_back("m" + std::to_string(index) + "=" + text);
    values.at(index) = text;
}

}  // namespace tovu::testing
