// What both front ends (the window and tovu-headless) make of a session in the same way: the
// options the command line chose. (A setting as its box shows it is setting_box_text, beside Save
// PARM; the clock's text is clock_text, in the core's time texts.)
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "command_line.h"
#include "session.h"

namespace tovu {

// What the command line chose for a run.
struct RunOptions {
    RunOptions() = default;
    explicit RunOptions(std::string history) : history_path(std::move(history)) {}

    std::string history_path;                         // the history file; empty: none
    std::optional<std::chrono::seconds> stale_after;  // the stale alarm's limit; empty: adaptive, zero: off
    std::string metrics_path;                         // the metrics file for Prometheus; empty: none
};

RunOptions run_options(const CommandLine& command);
// The session's options for a run; `decimal_separator` as the front end's locale writes numbers.
SessionOptions session_options(const RunOptions& options, std::string decimal_separator = ".");

}  // namespace tovu
