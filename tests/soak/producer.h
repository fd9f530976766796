// The soaks' producer: a random good reading of Meas.txt (count 0 to 4, stamps and values written
// in varied forms) with the record it must give, encoded here by a route of its own (the C
// library's strtof for the values), and malformed texts of a reading that no pass can take. Used by
// the soak of the session (soak.cpp) and the soak of the built tovu-headless (headless_soak.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "meas_record.h"

namespace tovu::soak {

// A reading of the producer and the record it must give.
struct Change {
    std::string text;
    MeasRecord record;
};

class Producer {
public:
    explicit Producer(std::uint32_t seed) : rng_(seed) {}

    Change good() {
        Change r;
        const int count = pick(0, 4);
        r.record.Count = static_cast<std::int16_t>(count);
        r.text = spaces() + (pick(0, 5) == 0 ? std::to_string(count) + ".0" : std::to_string(count));
        if (count > 0) {
            r.text += separator() + spaces() + stamp(r.record.Stamp);
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                r.text += separator() + spaces() + value(r.record.M[i]);
            }
        }
        if (pick(0, 2) == 0) r.text += ",99,junk";  // fields after the last value are ignored
        if (pick(0, 3) != 0) r.text += pick(0, 1) ? "\r\n" : "\n";
        return r;
    }

    // A text of `reading` that no pass can take: it must fail and write nothing.
    std::string malformed(const Change& reading) {
        const std::string count = std::to_string(reading.record.Count);
        const std::string rest = reading.text.substr(reading.text.find_first_not_of(' ') + count.size());
        switch (pick(0, 5)) {
        case 0:
            return "two" + rest;  // count not a number
        case 1:
            return "7,1234567890,1,2,3,4,5,6,7";  // count above four
        case 2:
            return reading.record.Count == 0 ? "\"0" : count + ",\"123";  // quote left open
        case 3:
            return reading.record.Count == 0 ? "" : count + ",9999999999,1,2,3,4";  // stamp beyond 32 bits, or empty
        case 4:
            return reading.record.Count == 0 ? "-1,0" : count + ",1234567890,1.2.3,4,5,6";  // value not a number
        default: {
            // Written half-way: the count is there, its last value not yet.
            if (reading.record.Count == 0) return "\r\n";
            std::string text = count + ",1234567890";
            for (int i = 1; i < reading.record.Count; ++i) text += ",1";
            return text;
        }
        }
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

private:
    std::string spaces() { return std::string(static_cast<std::size_t>(pick(0, 3) == 0 ? pick(1, 3) : 0), ' '); }
    std::string separator() {
        static const char* const kSeparators[] = {",", ",", ",", "\r\n", "\n", "\r"};
        return kSeparators[pick(0, 5)];
    }

    std::string stamp(std::int32_t& out) {
        constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
        const std::int64_t s = std::uniform_int_distribution<std::int64_t>(kMin, kMax)(rng_);
        out = static_cast<std::int32_t>(s);
        const std::string plain = std::to_string(s);
        switch (pick(0, 6)) {
        case 0:
            return s >= 0 ? "000" + plain : plain;  // leading zeros
        case 1:
            return "\"" + plain + "\"";  // quoted, converted all the same
        case 2:
            return plain + "0e-1";  // an exponent
        case 3:                     // a fraction, rounded
            if (s > 0 && s < kMax) {
                out = static_cast<std::int32_t>(s + 1);
                return std::to_string(s) + ".75";
            }
            return plain + ".25";
        case 4:  // a half goes to the even neighbour, which must still fit
            if (s % 2 == 0) return plain + ".5";
            if (s == kMax || s == kMin + 1) return plain;
            out = static_cast<std::int32_t>(s + (s > 0 ? 1 : -1));
            return plain + ".5";
        default:
            return plain;
        }
    }

    std::string value(float& out) {
        char text[64];
        const int whole = pick(-999, 9999);
        const int decimals = pick(0, 3);
        const int fraction = pick(0, decimals == 1 ? 9 : decimals == 2 ? 99 : 999);
        if (decimals == 0)
            std::snprintf(text, sizeof text, "%d", whole);
        else
            std::snprintf(text, sizeof text, "%d.%0*d", whole, decimals, fraction);
        std::string s = text;
        if (pick(0, 5) == 0) s += pick(0, 1) ? "e1" : "E-2";
        out = std::strtof(s.c_str(), nullptr);
        return s;
    }

    std::mt19937 rng_;
};

}  // namespace tovu::soak
