// Field-by-field reading of Meas.txt: fields are separated by commas or line ends (LF, CR LF,
// CR); spaces before a field and blank lines are skipped; a field in double quotes is the text
// between the quotes. Memory and time are bounded: a field longer than kMaxFieldBytes, and more
// than kMaxBlankBytes of spaces and line ends before a field, are failures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "file_io.h"

namespace tovu {

inline constexpr std::size_t kMaxFieldBytes = 4096;
// 1 MiB: far more than any file needs, and read in milliseconds.
inline constexpr std::size_t kMaxBlankBytes = 1 << 20;

struct MeasField {
    std::string text;
    bool quoted = false;
};

enum class FieldStatus {
    Ok,
    End,           // no field left before the end of the input
    TooLong,       // the field is longer than kMaxFieldBytes
    TooMuchBlank,  // more than kMaxBlankBytes spaces and line ends come before the field
    Unterminated,  // the input ends inside a quoted field
    ReadError,     // the source failed; see error()
};

class FieldReader {
public:
    explicit FieldReader(ByteSource& source) : source_(source) {}
    FieldStatus next(MeasField& field);
    // Why the source failed, after ReadError.
    std::string error() const { return source_.error(); }

private:
    // Fills the buffer again; false at the end of the source or on a failure (failed_).
    bool refill();
    // Offset of the first comma, CR or LF from pos_ on, or len_.
    std::size_t separator_offset() const;

    ByteSource& source_;
    char buffer_[512];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool end_ = false;
    bool failed_ = false;
};

}  // namespace tovu
