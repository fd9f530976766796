#include "meas_reader.h"

#include <cstring>

namespace tovu {

bool FieldReader::refill() {
    if (end_ || failed_) return false;
    const std::ptrdiff_t n = source_.read(buffer_, sizeof buffer_);
    if (n <= 0) {
        (n < 0 ? failed_ : end_) = true;
        return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
}

std::size_t FieldReader::separator_offset() const {
    // One memchr a separator, each bounded by the nearest separator found before it.
    const char* const start = buffer_ + pos_;
    std::size_t n = len_ - pos_;
    for (const char separator : {',', '\n', '\r'}) {
        if (const auto* hit = static_cast<const char*>(std::memchr(start, separator, n))) {
            n = static_cast<std::size_t>(hit - start);
        }
    }
    return pos_ + n;
}

FieldStatus FieldReader::next(MeasField& field) {
    field.text.clear();
    field.quoted = false;
    // Spaces before the field and blank lines are skipped, up to a bound.
    for (std::size_t skipped = 0;; ++skipped) {
        if (pos_ == len_ && !refill()) return failed_ ? FieldStatus::ReadError : FieldStatus::End;
        const char c = buffer_[pos_];
        if (c != ' ' && c != '\r' && c != '\n') break;
        if (skipped == kMaxBlankBytes) return FieldStatus::TooMuchBlank;
        ++pos_;
    }

    // Bytes consumed for this field, its separator excluded; bounded so memory stays small.
    std::size_t used = 0;
    if (buffer_[pos_] == '"') {
        field.quoted = true;
        ++pos_;
        for (;;) {
            if (pos_ == len_ && !refill()) return failed_ ? FieldStatus::ReadError : FieldStatus::Unterminated;
            const char* const start = buffer_ + pos_;
            const auto* quote = static_cast<const char*>(std::memchr(start, '"', len_ - pos_));
            const std::size_t n = quote ? static_cast<std::size_t>(quote - start) : len_ - pos_;
            used += n;
            if (used > kMaxFieldBytes) return FieldStatus::TooLong;
            field.text.append(start, n);
            pos_ += n;
            if (quote) {
                ++pos_;
                break;
            }
        }
    }
    // An unquoted field runs to the separator; after a quoted one, whatever comes before the
    // separator is not part of the field.
    for (;;) {
        if (pos_ == len_ && !refill()) {
            if (failed_) return FieldStatus::ReadError;
            break;
        }
        const std::size_t stop = separator_offset();
        const std::size_t n = stop - pos_;
        used += n;
        if (used > kMaxFieldBytes) return FieldStatus::TooLong;
        if (!field.quoted) field.text.append(buffer_ + pos_, n);
        pos_ = stop;
        if (stop < len_) {
            ++pos_;  // the comma or the first character of the line end
            break;
        }
    }
    if (!field.quoted) {
        const auto last = field.text.find_last_not_of(' ');
        field.text.erase(last == std::string::npos ? 0 : last + 1);
    }
    return FieldStatus::Ok;
}

}  // namespace tovu
