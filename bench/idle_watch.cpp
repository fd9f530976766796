// Runs programs side by side while they idle and prints what each cost in each of a row of equal
// time windows, read from outside so that the reading costs the programs nothing:
//   <window> <program> <CPU ns> <wake-ups> <window length, s>
// CPU is the time on a core of all the program's threads (/proc/PID/task/*/schedstat), wake-ups the
// times its threads went to sleep of their own accord and were woken (voluntary context switches).
// Programs are numbered from 0 in the order given. The first window starts WARM seconds after the
// start, when the programs have settled; after the last, each program is ended (SIGTERM).
// A program's output goes to OUTDIR/<program>.out and .err.
// Usage: idle_watch OUTDIR WARM WINDOW WINDOWS -- COMMAND... [-- COMMAND...]...
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "idle_watch: %s\n", what.c_str());
    std::exit(1);
}

struct Reading {
    long long cpu_ns = 0;
    long long wakeups = 0;
};

// The sum over the process's threads.
Reading read_process(pid_t pid) {
    Reading r;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) die("cannot read " + tasks + " (did the program end early?)");
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::ifstream schedstat(task + "/schedstat");
        long long on_cpu = 0;
        if (!(schedstat >> on_cpu)) die("cannot read " + task + "/schedstat (a kernel without scheduler statistics?)");
        r.cpu_ns += on_cpu;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) r.wakeups += std::atoll(line.c_str() + 24);
        }
    }
    ::closedir(dir);
    return r;
}

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::vector<char*>> commands;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            commands.emplace_back();
        else if (!commands.empty())
            commands.back().push_back(argv[i]);
    }
    const double warm = argc > 4 ? std::atof(argv[2]) : 0;
    const double window = argc > 4 ? std::atof(argv[3]) : 0;
    const int windows = argc > 4 ? std::atoi(argv[4]) : 0;
    bool usable = !commands.empty() && warm > 0 && window > 0 && windows > 0;
    for (const auto& command : commands) usable = usable && !command.empty();
    if (!usable) {
        std::fprintf(stderr, "usage: %s OUTDIR WARM WINDOW WINDOWS -- COMMAND... [-- COMMAND...]...\n", argv[0]);
        return 2;
    }
    const std::string outdir = argv[1];

    std::vector<pid_t> pids;
    const long long start = now_ns();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        auto& command = commands[i];
        command.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) die(std::string("fork: ") + std::strerror(errno));
        if (pid == 0) {
            const std::string base = outdir + "/" + std::to_string(i);
            const int out = ::open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0) std::_Exit(126);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execvp(command[0], command.data());
            std::_Exit(127);
        }
        pids.push_back(pid);
    }

    // Sample k is taken WARM + k * WINDOW seconds after the start.
    std::vector<long long> at;
    std::vector<std::vector<Reading>> samples;
    for (int k = 0; k <= windows; ++k) {
        const long long due = start + static_cast<long long>((warm + window * k) * 1e9);
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::max(0LL, due - now_ns())));
        at.push_back(now_ns());
        std::vector<Reading> row;
        for (const pid_t pid : pids) row.push_back(read_process(pid));
        samples.push_back(row);
    }

    for (const pid_t pid : pids) ::kill(pid, SIGTERM);
    for (const pid_t pid : pids) ::waitpid(pid, nullptr, 0);

    for (int k = 0; k < windows; ++k) {
        for (std::size_t i = 0; i < pids.size(); ++i) {
            std::printf("%d %zu %lld %lld %.6f\n", k, i, samples[k + 1][i].cpu_ns - samples[k][i].cpu_ns,
                        samples[k + 1][i].wakeups - samples[k][i].wakeups, (at[k + 1] - at[k]) / 1e9);
        }
    }
    return 0;
}
