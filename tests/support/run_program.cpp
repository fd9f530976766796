/*
 * Starts a program with its output going to two files in a temporary directory, then polls until
 * it ends. Files let `out()` and `err()` be read while the program runs, and it cannot block on a
 * full pipe. Every wait goes through `reap`, which sets `pid_` to -1 once the program is
 * collected; the signalling methods call it first, so that no signal goes to a process number the
 * system may have reused.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tovu::testing {

namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr auto kPoll = std::chrono::milliseconds(20);

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& unset_env) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovu-run-XXXXXX").string();
    // `mkdtemp` writes the real name over the X's, so `pattern` must be a modifiable string and
    // holds the directory's path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    files_ = pattern;
    const std::string out_path = (files_ / "out").string();
    const std::string err_path = (files_ / "err").string();

    // The pointers borrow from `program` and `args`, which live until the spawn below is done.
    // `posix_spawn` wants non-const pointers but does not change the strings.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        // Compares whole names: unsetting "TZ" drops "TZ=UTC" but keeps "TZDIR=/x".
        const std::string_view name = variable.substr(0, variable.find('='));
        if (std::find(unset_env.begin(), unset_env.end(), name) == unset_env.end()) envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Takes `program` as a path, without a search in PATH, and returns the error number instead of
    // setting `errno`.
    const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // After a failed spawn `pid_` may hold anything. With -1, `reap` reports the program as ended
    // and `exit_code_` keeps its initial -1.
    if (failed != 0) pid_ = -1;
}

RunningProgram::~RunningProgram() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(files_, ec);
}

std::string RunningProgram::out() const { return read_all(files_ / "out"); }
std::string RunningProgram::err() const { return read_all(files_ / "err"); }

bool RunningProgram::running() { return !reap(false); }

bool RunningProgram::reap(bool block) {
    if (pid_ < 0) return true;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    // Zero comes only from the non-blocking call and means the program is still running.
    if (done == 0) return false;
    // An exit with status 3 gives 3; an end by a signal, or a failed `waitpid`, gives -1.
    exit_code_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return true;
}

bool RunningProgram::wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The end is looked for before `ready()` is asked, so `ready()` is tried once more after
        // the program has ended and sees its last output. The other way round, output written
        // between the two checks would be missed.
        const bool ended = reap(false);
        if (ready()) return true;
        if (ended || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

ProgramRun RunningProgram::finish(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!reap(false) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(kPoll);
    return stop();
}

ProgramRun RunningProgram::stop() {
    if (!reap(false)) {
        ::kill(pid_, SIGTERM);
        reap(true);
        // Overrides what `reap` stored, so a program that catches SIGTERM and exits with 0 still
        // counts as killed.
        exit_code_ = -1;
    }
    return result();
}

ProgramRun RunningProgram::signal_and_finish(int signal, std::chrono::milliseconds limit) {
    if (!reap(false)) ::kill(pid_, signal);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!reap(false) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(kPoll);
    // Only a program that outlasted the limit goes through `stop()`; otherwise its own exit code
    // is kept.
    if (!reap(false)) return stop();
    return result();
}

ProgramRun RunningProgram::result() { return {exit_code_, out(), err()}; }

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& unset_env) {
    // The result is built, with the output read in, before the temporary RunningProgram is
    // destroyed and removes its files.
    return RunningProgram(program, args, unset_env).finish(std::chrono::seconds(30));
}

}  // namespace tovu::testing
