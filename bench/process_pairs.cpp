// Runs two commands in interleaved pairs and prints what each run cost, for start-up figures that a
// busy machine cannot tilt: one warm-up run of each, then PAIRS pairs, A first in even pairs and B
// first in odd ones. One line per pair:
//   <wall ns A> <wall ns B> <CPU ns A> <CPU ns B> <peak RSS KiB A> <peak RSS KiB B>
// CPU is user and system time of the whole process (wait4's rusage); wall is from fork to exit.
// Each command must end with code 0; its output goes to /dev/null.
// Usage: process_pairs PAIRS -- COMMAND A... -- COMMAND B...
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Cost {
    double wall_ns;
    double cpu_ns;
    long rss_kib;
};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "process_pairs: %s\n", what.c_str());
    std::exit(1);
}

std::string joined(const std::vector<char*>& command) {
    std::string text;
    for (const char* word : command) {
        if (word == nullptr) break;
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

Cost run(std::vector<char*>& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) die(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(command[0], command.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) die(std::string("wait4: ") + std::strerror(errno));
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string why = "`" + joined(command) + "` ended with ";
        why += WIFEXITED(status) ? "code " : "signal ";
        why += std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        die(why);
    }
    const auto ns = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_usec) * 1e3;
    };
    return {std::chrono::duration<double, std::nano>(end - start).count(), ns(usage.ru_utime) + ns(usage.ru_stime),
            usage.ru_maxrss};
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::vector<char*>> commands;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            commands.emplace_back();
        else if (!commands.empty())
            commands.back().push_back(argv[i]);
    }
    char* end = nullptr;
    const long pairs = argc > 1 ? std::strtol(argv[1], &end, 10) : 0;
    if (pairs < 1 || *end != '\0' || commands.size() != 2 || commands[0].empty() || commands[1].empty()) {
        std::fprintf(stderr, "usage: %s PAIRS -- COMMAND A... -- COMMAND B...\n", argv[0]);
        return 2;
    }
    for (auto& command : commands) command.push_back(nullptr);
    run(commands[0]);
    run(commands[1]);
    for (long p = 0; p < pairs; ++p) {
        Cost a{};
        Cost b{};
        if (p % 2 == 0) {
            a = run(commands[0]);
            b = run(commands[1]);
        } else {
            b = run(commands[1]);
            a = run(commands[0]);
        }
        std::printf("%.0f %.0f %.0f %.0f %ld %ld\n", a.wall_ns, b.wall_ns, a.cpu_ns, b.cpu_ns, a.rss_kib, b.rss_kib);
        std::fflush(stdout);
    }
    return 0;
}
