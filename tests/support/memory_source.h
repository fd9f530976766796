// Bytes in memory as a ByteSource, for the tests and the fuzz targets of the field reader. The
// bytes are not copied: they must outlive the source. Header only, so that the fuzz targets use
// it without the rest of the test support.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "file_io.h"

namespace tovu::testing {

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, rest_.size());
        std::memcpy(buffer, rest_.data(), n);
        rest_.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view rest_;
};

}  // namespace tovu::testing
