// The delay from Meas.txt's change to Meas.dat written, as a watcher running in the station of
// MEAS_DIR and DAT_DIR shows it: READINGS readings, each written whole (Meas.tmp, its modification
// time 61 s on from the one before, renamed over Meas.txt), each after a pause of 0 to 2 s from
// the moment the reading before reached Meas.dat. That moment follows one of the watcher's ticks
// (2 s apart) by the same time each reading, so the pauses, k times the golden ratio modulo 1 of
// 2 s, spread the readings evenly over the watcher's period: the median is the median over every
// moment a reading could come, not one scattered by the draw of 50 random pauses (about 0.1 s).
// A reading's delay ends when Meas.dat holds its stamp (seen through inotify). One line a reading, its delay in ms; a
// reading not written within 20 s ends the run with a message. The first modification time follows the Meas.txt there.
// Usage: latency_drive MEAS_DIR DAT_DIR READINGS
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "latency_drive: %s\n", what.c_str());
    std::exit(1);
}

// The stamp Meas.dat holds (bytes 2 to 5, little-endian); 0 when it cannot be read.
std::int32_t stamp_in(const std::string& dat) {
    std::ifstream in(dat, std::ios::binary);
    std::array<unsigned char, 6> bytes{};
    if (!in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return 0;
    return static_cast<std::int32_t>(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | std::uint32_t{bytes[5]} << 24);
}

void write_reading(const std::string& meas_dir, std::int32_t stamp, const timespec& modified) {
    const std::string temporary = meas_dir + "/Meas.tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "4," << stamp << ',' << stamp % 97 << ".5,-2.25," << stamp % 13 << ",0.125\r\n";
        if (!out.flush()) die("cannot write " + temporary);
    }
    const timespec times[2] = {modified, modified};
    if (::utimensat(AT_FDCWD, temporary.c_str(), times, 0) != 0) die("cannot set the time of " + temporary);
    if (std::rename(temporary.c_str(), (meas_dir + "/Meas.txt").c_str()) != 0) die("cannot rename " + temporary);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4 || std::atoi(argv[3]) < 1) {
        std::fprintf(stderr, "usage: %s MEAS_DIR DAT_DIR READINGS\n", argv[0]);
        return 2;
    }
    const std::string meas_dir = argv[1];
    const std::string dat = std::string(argv[2]) + "/Meas.dat";
    const int readings = std::atoi(argv[3]);
    struct stat meas {};
    if (::stat((meas_dir + "/Meas.txt").c_str(), &meas) != 0) die("no Meas.txt in " + meas_dir);
    timespec modified = meas.st_mtim;

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, argv[2], IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY) < 0)
        die(std::string("cannot watch ") + argv[2]);
    for (int k = 1; k <= readings; ++k) {
        const double golden = 0.6180339887498949;
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::fmod(k * golden, 1.0) * 2000));
        const std::int32_t stamp = 1'000'000 + k;
        modified.tv_sec += 61;
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
        write_reading(meas_dir, stamp, modified);
        const auto written = Clock::now();
        while (stamp_in(dat) != stamp) {
            if (Clock::now() - written > std::chrono::seconds(20)) die("reading " + std::to_string(k) + " not written");
            pollfd ready{watch, POLLIN, 0};
            ::poll(&ready, 1, 50);
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
        std::printf("%.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - written).count());
        std::fflush(stdout);
    }
    return 0;
}
