// Runs two commands in interleaved pairs and prints what each run cost, for start-up figures that a
// busy machine cannot tilt: one warm-up run of each, then PAIRS pairs, A first in even pairs and B
// first in odd ones. One line per pair:
//   <wall ns A> <wall ns B> <CPU ns A> <CPU ns B> <peak RSS KiB A> <peak RSS KiB B>
// Without --first-paint each command runs to its end (code 0): wall is from fork to exit, CPU the
// user and system time of the whole process, from wait4's rusage. With --first-paint each command
// is a program that opens one window on the X server of $DISPLAY, and is watched from outside: the
// run ends when the server first reports drawing in a window made after the fork (the Damage
// extension), when CPU (all threads, /proc/PID/task/*/schedstat) and peak RSS (VmHWM) are read;
// then the program is killed. Nothing else may open windows on that server meanwhile.
// A command's output goes to /dev/null.
// Usage: process_pairs PAIRS [--first-paint] -- COMMAND A... -- COMMAND B...
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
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

pid_t start(std::vector<char*>& command) {
    const pid_t pid = ::fork();
    if (pid < 0) die(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(command[0], command.data());
        std::_Exit(127);
    }
    return pid;
}

double ns_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

Cost run_to_end(std::vector<char*>& command) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = start(command);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) die(std::string("wait4: ") + std::strerror(errno));
    const double wall = ns_since(started);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string why = "`" + joined(command) + "` ended with ";
        why += WIFEXITED(status) ? "code " : "signal ";
        why += std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        die(why);
    }
    const auto ns = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_usec) * 1e3;
    };
    return {wall, ns(usage.ru_utime) + ns(usage.ru_stime), usage.ru_maxrss};
}

// The time on a core of all the process's threads so far, in ns.
double cpu_ns_of(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) die("cannot read " + tasks);
    double sum = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        double on_cpu = 0;
        if (schedstat >> on_cpu) sum += on_cpu;
    }
    ::closedir(dir);
    return sum;
}

long peak_rss_kib_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    die("no VmHWM for process " + std::to_string(pid));
}

// The X server's connection, told of every window made on it and of drawing in those windows.
class PaintWatch {
public:
    PaintWatch() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) die("cannot connect to the X server of $DISPLAY");
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (damage == nullptr || !damage->present) die("the X server has no Damage extension");
        damage_event_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~PaintWatch() { xcb_disconnect(connection_); }

    // Runs `command` until the first drawing in a window it made.
    Cost run(std::vector<char*>& command) {
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = start(command);
        std::vector<xcb_damage_damage_t> damages;
        Cost cost{};
        while (cost.wall_ns == 0) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(connection_),
                                                                             &std::free);
            if (!event) {
                if (xcb_connection_has_error(connection_)) die("the X server closed the connection");
                if (::waitpid(pid, nullptr, WNOHANG) == pid) die("`" + joined(command) + "` ended before it drew");
                pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
                ::poll(&readable, 1, 100);
                continue;
            }
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched before the program can map it, let alone draw in it.
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
                damages.push_back(xcb_generate_id(connection_));
                xcb_damage_create(connection_, damages.back(), created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(connection_);
            } else if (type == damage_event_) {
                cost = {ns_since(started), cpu_ns_of(pid), peak_rss_kib_of(pid)};
            }
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        for (const xcb_damage_damage_t damage : damages) xcb_damage_destroy(connection_, damage);
        xcb_flush(connection_);
        // Events of the windows the killed program left behind are of no later run.
        while (xcb_generic_event_t* late = xcb_poll_for_event(connection_)) std::free(late);
        return cost;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    std::uint8_t damage_event_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::vector<char*>> commands;
    bool first_paint = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            commands.emplace_back();
        else if (!commands.empty())
            commands.back().push_back(argv[i]);
        else if (std::strcmp(argv[i], "--first-paint") == 0)
            first_paint = true;
    }
    char* end = nullptr;
    const long pairs = argc > 1 ? std::strtol(argv[1], &end, 10) : 0;
    if (pairs < 1 || *end != '\0' || commands.size() != 2 || commands[0].empty() || commands[1].empty()) {
        std::fprintf(stderr, "usage: %s PAIRS [--first-paint] -- COMMAND A... -- COMMAND B...\n", argv[0]);
        return 2;
    }
    for (auto& command : commands) command.push_back(nullptr);
    std::unique_ptr<PaintWatch> watch;
    if (first_paint) watch = std::make_unique<PaintWatch>();
    const auto run = [&](std::vector<char*>& command) { return watch ? watch->run(command) : run_to_end(command); };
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
