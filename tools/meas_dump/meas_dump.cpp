// Prints the record of a Meas.dat file: count, stamp, the Time text, the four values Meas1 to Meas4
// (named as the window names them) and its 22 bytes in hex, as text or as one JSON object a line;
// with --follow, again whenever the record changes.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "meas_record.h"
#include "file_io.h"

namespace {

constexpr const char* kUsage =
    "usage: tovu-dump [--json] [--follow] FILE\n"
    "Prints the 22-byte record at the start of the Meas.dat file FILE: its count, its stamp,\n"
    "the Time text the window shows for it (characters 7 to 10 of the stamp), the four\n"
    "values Meas1 to Meas4 and its bytes in hex.\n"
    "  --json    print the record as one JSON object on one line (\"m\": Meas1 to Meas4):\n"
    "            {\"count\":2,\"stamp\":1234567890,\"time\":\"7890\",\"m\":[1.5,2.25,0,0],\"bytes\":\"0200d202...\"}\n"
    "  --follow  keep watching FILE (4 times a second) and print the record again whenever it\n"
    "            changes, until interrupted\n"
    "  -h, --help  print this help and exit\n"
    "Exit status: 0 done, 1 FILE missing, unreadable or shorter than 22 bytes, 2 bad arguments.\n";

constexpr auto kFollowPeriod = std::chrono::milliseconds(250);

struct Options {
    std::string path;
    bool json = false;
    bool follow = false;
};

[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "tovu-dump: %s (see tovu-dump --help)\n", what.c_str());
    std::exit(2);
}

Options parse_args(int argc, char** argv) {
    Options o;
    bool have_path = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            o.json = true;
        } else if (arg == "--follow") {
            o.follow = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            usage_error("unknown option " + std::string(arg));
        } else if (have_path) {
            usage_error("more than one file given");
        } else {
            o.path = arg;
            have_path = true;
        }
    }
    if (!have_path) usage_error("no file given");
    return o;
}

// The record's 22 bytes, or empty with `error` set: the file cannot be read or is too short.
std::string read_record(const std::string& path, std::string& error) {
    std::string bytes;
    if (!tovu::read_file_start(path, tovu::kMeasRecordSize, bytes, error)) {
        error = "cannot read " + path + ": " + error;
        return {};
    }
    if (bytes.size() < tovu::kMeasRecordSize) {
        error = path + " holds " + std::to_string(bytes.size()) + " bytes; a Meas.dat record needs " +
                std::to_string(tovu::kMeasRecordSize);
        return {};
    }
    return bytes;
}

// The shortest text that reads back as exactly `value`.
std::string float_text(float value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string hex(std::string_view bytes, const char* separator) {
    std::string text;
    for (const char byte : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(byte));
        if (!text.empty()) text += separator;
        text += two;
    }
    return text;
}

// The Time box's text for a stamp: characters 7 to 10 of its decimal text (empty when shorter).
std::string time_text(std::int32_t stamp) {
    const std::string text = std::to_string(stamp);
    return text.size() < 7 ? std::string() : text.substr(6, 4);
}

std::string record_text(const std::string& bytes, bool json) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const tovu::MeasRecord r =
        tovu::decode_meas(std::span<const unsigned char, tovu::kMeasRecordSize>(data, tovu::kMeasRecordSize));
    std::string text;
    if (json) {
        text = "{\"count\":" + std::to_string(r.Count) + ",\"stamp\":" + std::to_string(r.Stamp) + ",\"time\":\"" +
               time_text(r.Stamp) + "\",\"m\":[";
        for (std::size_t i = 0; i < r.M.size(); ++i) {
            if (i > 0) text += ',';
            text += std::isfinite(r.M[i]) ? float_text(r.M[i]) : "null";  // JSON has no NaN or infinity
        }
        return text + "],\"bytes\":\"" + hex(bytes, "") + "\"}\n";
    }
    text = "Count  " + std::to_string(r.Count) + "\nStamp  " + std::to_string(r.Stamp) + "\nTime   " +
           time_text(r.Stamp) + "\n";
    for (std::size_t i = 0; i < r.M.size(); ++i)
        text += "Meas" + std::to_string(i + 1) + "  " + float_text(r.M[i]) + "\n";
    return text + "Bytes  " + hex(bytes, " ") + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse_args(argc, argv);
    std::string error;
    std::string shown = read_record(o.path, error);
    if (shown.empty()) {
        std::fprintf(stderr, "tovu-dump: %s\n", error.c_str());
        return 1;
    }
    std::fputs(record_text(shown, o.json).c_str(), stdout);
    if (!o.follow) return 0;

    // While following, a failed read is reported once and watching goes on.
    std::fflush(stdout);
    std::string reported;
    for (;;) {
        std::this_thread::sleep_for(kFollowPeriod);
        const std::string bytes = read_record(o.path, error);
        if (bytes.empty()) {
            if (error != reported) std::fprintf(stderr, "tovu-dump: %s\n", error.c_str());
            reported = error;
            continue;
        }
        reported.clear();
        if (bytes == shown) continue;
        shown = bytes;
        if (!o.json) std::fputs("\n", stdout);  // a blank line between text records
        std::fputs(record_text(shown, o.json).c_str(), stdout);
        std::fflush(stdout);
    }
}
