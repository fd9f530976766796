// A demo measuring program: writes readings to DIR/Meas.txt the way the real one does, each
// one replaced atomically (written to a temporary file beside it, then renamed over it).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr const char* kUsage =
    "usage: tovu-producer DIR [--every SECONDS] [--count N] [--values K] [--once]\n"
    "                         [--mtime-step SECONDS]\n"
    "Writes one reading to DIR/Meas.txt every SECONDS seconds, as the line\n"
    "  K,<stamp>,<value 1>,...,<value K> CR LF\n"
    "each written to DIR/.Meas.txt.tmp and renamed over DIR/Meas.txt.\n"
    "  --every SECONDS       time between readings (default 61; Tovu acts only on changes\n"
    "                        more than 59.9616 s apart)\n"
    "  --count N             stop after N readings (default: until interrupted)\n"
    "  --values K            values per reading, 1 to 4 (default 4)\n"
    "  --once                write one reading and stop (--count 1)\n"
    "  --mtime-step SECONDS  give each Meas.txt a modification time SECONDS after the one\n"
    "                        before (the first gets the current time); with 60, Tovu acts on\n"
    "                        every reading however often they come\n"
    "  -h, --help            print this help and exit\n"
    "The stamp is the Unix time in seconds, one more than the last when the clock has not moved.\n"
    "Exit status: 0 done, 1 DIR missing or not writable, 2 bad arguments.\n";

struct Options {
    std::string dir;
    double every = 61;
    long count = -1;  // until interrupted
    int values = 4;
    double mtime_step = 0;  // seconds; 0: the file keeps the time it was written
};

// Never returns, so the parsing code can carry on after a call as if the argument were good.
[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "tovu-producer: %s (see tovu-producer --help)\n", what.c_str());
    std::exit(2);
}

// The number `text` when it lies from `low` to `high` (and is whole if `whole`); else a usage error
// saying what `option` needs.
double number_arg(const char* option, const char* text, double low, double high, bool whole, const char* needs) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Refuses text with no number, text with something after it ("5x"), and the "inf" and "nan"
    // that strtod accepts. The finite test is needed for NaN, which would pass both range
    // comparisons.
    if (end == text || *end != '\0' || !std::isfinite(v) || v < low || v > high || (whole && v != std::floor(v))) {
        usage_error(std::string(option) + " needs " + needs + ", not \"" + text + "\"");
    }
    return v;
}

Options parse_args(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Steps the loop's own index past the value, so the next round starts at the following
        // option. Whatever comes next is taken: in "--count --once" the value is "--once", which
        // number_arg then refuses.
        const auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) usage_error(std::string(option) + " needs a value");
            return argv[++i];
        };
        if (arg == "--every") {
            o.every = number_arg("--every", value("--every"), 0, 86400, false, "a number of seconds from 0 to 86400");
        } else if (arg == "--count") {
            // The upper limit of 1e9 also fits a 32-bit long, so the cast cannot overflow.
            o.count = static_cast<long>(
                number_arg("--count", value("--count"), 1, 1e9, true, "a whole number from 1 to 1000000000"));
        } else if (arg == "--values") {
            o.values =
                static_cast<int>(number_arg("--values", value("--values"), 1, 4, true, "a whole number from 1 to 4"));
        } else if (arg == "--mtime-step") {
            o.mtime_step = number_arg("--mtime-step", value("--mtime-step"), 1, 86400, false,
                                      "a number of seconds from 1 to 86400");
        } else if (arg == "--once") {
            // Shares its field with --count, so the later of the two on the command line wins.
            o.count = 1;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            // A lone "-" is not an option and is taken as the directory name.
            usage_error("unknown option " + std::string(arg));
        } else if (o.dir.empty()) {
            o.dir = arg;
        } else {
            usage_error("more than one directory given");
        }
    }
    if (o.dir.empty()) usage_error("no directory given");
    return o;
}

// Reading `n`: each value drifts around its own level, so successive readings differ.
std::string reading(long n, std::int64_t stamp, int values) {
    // The result depends only on the arguments. Reading 0 with four values ends in
    // "12.500,0.960,104.887,-2.429": the first sine is sin(0), the others sin(1), sin(2) and
    // sin(3), because the value's index shifts its phase.
    static constexpr double kLevel[4] = {12.5, 0.75, 101.25, -2.5};
    static constexpr double kSwing[4] = {1.5, 0.25, 4.0, 0.5};
    std::string line = std::to_string(values) + "," + std::to_string(stamp);
    for (int i = 0; i < values; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, ",%.3f", kLevel[i] + kSwing[i] * std::sin(0.7 * static_cast<double>(n) + i));
        line += text;
    }
    return line + "\r\n";
}

// Writes `line` to dir/.Meas.txt.tmp, gives it the modification time `mtime` when there is one,
// and renames it to dir/Meas.txt; empty, or why not (the temporary file is then removed).
std::string write_atomically(const std::string& dir, const std::string& line,
                             const std::optional<std::filesystem::file_time_type>& mtime) {
    // Being in the same directory keeps both names on one file system, which the rename needs to
    // replace the target in a single step.
    const std::string tmp = dir + "/.Meas.txt.tmp";
    const std::string target = dir + "/Meas.txt";
    // Binary mode keeps the CR LF of the line as it is on every platform.
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return "cannot create " + tmp + ": " + std::strerror(errno);
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result matters too: buffered bytes may reach the disk only here, so a full disk can show up
    // this late.
    if (std::fclose(f) != 0 || !written) {
        // The reason is copied before std::remove, which may change errno.
        const std::string reason = std::strerror(errno);
        std::remove(tmp.c_str());
        return "cannot write " + tmp + ": " + reason;
    }
    if (mtime) {
        std::error_code ec;
        // Done before the rename, so Meas.txt never appears under its final name with another
        // modification time.
        std::filesystem::last_write_time(tmp, *mtime, ec);
        if (ec) {
            std::remove(tmp.c_str());
            return "cannot set the modification time of " + tmp + ": " + ec.message();
        }
    }
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(tmp.c_str());
        return "cannot rename " + tmp + " to " + target + ": " + reason;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse_args(argc, argv);
    std::error_code ec;
    // With an error code given, a missing path or a failed lookup simply yields false instead of
    // throwing.
    if (!std::filesystem::is_directory(o.dir, ec)) {
        std::fprintf(stderr, "tovu-producer: no directory %s\n", o.dir.c_str());
        return 1;
    }
    std::int64_t stamp = 0;
    std::optional<std::filesystem::file_time_type> mtime;
    const auto step = std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
        std::chrono::duration<double>(o.mtime_step));
    for (long n = 0; o.count < 0 || n < o.count; ++n) {
        // Waits before every reading but the first, so the first is written at once and nothing is
        // waited for after the last.
        if (n > 0) std::this_thread::sleep_for(std::chrono::duration<double>(o.every));
        // Keeps stamps strictly rising even with --every 0 or a clock set back: three readings
        // within second 1700000000 get 1700000000, 1700000001 and 1700000002. The starting 0 lets
        // the first reading take the clock's time.
        stamp = std::max<std::int64_t>(stamp + 1, std::time(nullptr));
        // Each later time is counted from the one before, not from the clock. With a step of 60
        // the files are dated start, start + 60 s and start + 120 s, however quickly they are
        // written.
        if (o.mtime_step > 0) mtime = mtime ? *mtime + step : std::filesystem::file_time_type::clock::now();
        const std::string line = reading(n, stamp, o.values);
        if (const auto error = write_atomically(o.dir, line, mtime); !error.empty()) {
            std::fprintf(stderr, "tovu-producer: %s\n", error.c_str());
            return 1;
        }
        // Leaves out the CR LF, which is always the last two characters of a reading.
        std::printf("Meas.txt: %.*s\n", static_cast<int>(line.size() - 2), line.c_str());
        // Output to a pipe is buffered in blocks; the flush lets whoever reads it see each reading
        // as it is made.
        std::fflush(stdout);
    }
    return 0;
}
