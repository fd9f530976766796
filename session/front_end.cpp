#include "front_end.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "utf8_text.h"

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

std::string box_text(const std::string& setting) {
    const std::string_view shown(setting.data(), std::min(setting.find('\0'), setting.size()));
    return std::string(trim_spaces(shown));
}

}  // namespace tovu
