/*
 * Copies the command line's choices into a RunOptions and from there into the session's options;
 * metrics_path stays in RunOptions, because the session is not given it.
 */
#include "front_end.h"

#include <utility>

namespace tovu {

RunOptions run_options(const CommandLine& command) {
    RunOptions options(command.history);
    options.stale_after = command.stale_after;
    options.metrics_path = command.metrics;
    return options;
}

SessionOptions session_options(const RunOptions& options, std::string decimal_separator) {
    SessionOptions session;
    session.history_path = options.history_path;
    session.stale_after = options.stale_after;
    session.decimal_separator = std::move(decimal_separator);
    return session;
}

}  // namespace tovu
