/*
 * Each message is compared with the last one kept, and a repeated failure only raises a counter
 * until a different message closes it.
 */
#include "status_log.h"

#include "clock_text.h"

namespace tovu {

StatusLog::Entry StatusLog::add(const StatusText& text, StatusKind kind, Moment at, SteadyTime steady) {
    Entry entry;
    if (kind == StatusKind::Failure && kind_ == StatusKind::Failure && text == text_ && !text.empty()) {
        ++repeats_;
        return entry;
    }
    // since_ stays at the first showing: a failure at 0, 2 and 4 s, replaced at 6 s, lasted 6 s.
    if (kind_ == StatusKind::Failure && repeats_ > 0)
        entry.log.push_back({StatusKind::News, at,
                             StatusText::of("Ended after " +
                                            format_duration(std::chrono::round<std::chrono::seconds>(steady - since_)) +
                                            ": " + text_.text)});
    entry.is_new = text.text != text_.text && !text.empty();
    entry.log.push_back({kind, at, text});
    text_ = text;
    kind_ = kind;
    since_ = steady;
    repeats_ = 0;
    return entry;
}

}  // namespace tovu
