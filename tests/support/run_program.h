// Runs a built program as a user would (no shell in between) and collects its exit code and what
// it prints on each stream. A program that has not ended after its time limit is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tovu::testing {

struct ProgramRun {
    int exit_code = -1;  // -1 when it was killed or could not be started
    std::string out;
    std::string err;
};

// A program started in the current directory with standard input from /dev/null, the environment
// without the variables named in `unset_env`, and its output going to files. Destroying it ends it.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& unset_env = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    std::string out() const;
    std::string err() const;
    // Whether it has not ended yet.
    bool running();
    // Waits until `ready()` holds; false when the program ends or `limit` passes first.
    bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit);
    // Waits for the program to end by itself, at most `limit`, then kills it.
    ProgramRun finish(std::chrono::milliseconds limit);
    // Ends the program with SIGTERM now.
    ProgramRun stop();
    // Sends `signal` and waits for the program to end by itself, at most `limit` (then kills it):
    // its own exit code, -1 when the signal or the kill ended it.
    ProgramRun signal_and_finish(int signal, std::chrono::milliseconds limit);

private:
    bool reap(bool block);  // true once the program has ended; sets exit_code_
    ProgramRun result();

    std::filesystem::path files_;
    pid_t pid_ = -1;
    int exit_code_ = -1;
};

// Runs `program` to its end (at most 30 s).
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& unset_env = {});

}  // namespace tovu::testing
