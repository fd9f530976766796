// A status message as the window shows it: what happened or went wrong first, the path after
// it, so that a line shortened to fit loses part of the path, never the reason. Its text is one
// printable line: whatever its parts held is written out by printable_text.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "printable_text.h"

namespace tovu {

struct StatusText {
    std::string text;           // the whole message
    std::size_t path_at = 0;    // where the path starts in `text`
    std::size_t path_size = 0;  // its length; 0 when the message names no path

    // `lead` (the reason), then `path`, then `tail` (kept short: it is never shortened either),
    // each as printable_text writes it.
    static StatusText of(std::string_view lead, std::string_view path = {}, std::string_view tail = {}) {
        StatusText status;
        status.text.reserve(lead.size() + path.size() + tail.size());
        append_printable(status.text, lead);
        status.path_at = status.text.size();
        append_printable(status.text, path);
        status.path_size = status.text.size() - status.path_at;
        append_printable(status.text, tail);
        return status;
    }
    bool empty() const { return text.empty(); }
    std::string_view lead() const { return std::string_view(text).substr(0, path_at); }
    std::string_view path() const { return std::string_view(text).substr(path_at, path_size); }
    std::string_view tail() const { return std::string_view(text).substr(path_at + path_size); }
    bool operator==(const StatusText&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StatusText& status) { return out << status.text; }

}  // namespace tovu
