// What every benchmark program shares: ending with a message that names the program, reading a
// count from the command line, and the display that keeps a pass's five texts as the window's
// boxes do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "transfer.h"

namespace tovu::bench {

// The name a program's messages start with; each main sets its own.
inline const char* program_name = "bench";

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_name, what.c_str());
    std::exit(1);
}

// A count given on the command line: a whole number of at least 1.
inline long count_arg(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1) fail(std::string("not a count: ") + text);
    return n;
}

// Keeps the latest five texts, as the window's boxes do.
class KeptDisplay final : public TransferDisplay {
public:
    void set_date_text(const std::string& text) override { date = text; }
    void set_value_text(std::size_t index, const std::string& text) override {
        if (index < values.size()) values[index] = text;
    }
    std::string date;
    std::array<std::string, 4> values;
};

}  // namespace tovu::bench
