// The floor of tovu-headless's memory as a C++ program: the same watch as stat_floor.c (the file's
// modification time, once every 2 s, until it is ended), written with the standard library and
// linked as Debian links C++ programs (libstdc++ shared). Built by bench/perf.sh with the system's
// C++ compiler. Usage: stat_floor_cpp FILE
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::filesystem::path file(argv[1]);
    for (;;) {
        std::error_code error;
        (void)std::filesystem::last_write_time(file, error);
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
}
