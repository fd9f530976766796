#include "history_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "clock_text.h"
#include "file_io.h"
#include "text_decoding.h"

namespace tovu {

namespace {

// The whole of `text` as a number of type T; nullopt when it is not one or does not fit.
template <typename T>
std::optional<T> whole_number(std::string_view text) {
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The fields of one CSV line (RFC 4180: a field in double quotes may hold commas, and "" stands
// for one quote); nullopt when a quoted field is unclosed or followed by more than a comma.
std::optional<std::vector<std::string>> csv_fields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (true) {
        std::string field;
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            while (true) {
                if (pos >= line.size()) return std::nullopt;
                if (line[pos] == '"') {
                    if (pos + 1 < line.size() && line[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += line[pos++];
            }
            if (pos < line.size() && line[pos] != ',') return std::nullopt;
        } else {
            const std::size_t comma = std::min(line.find(',', pos), line.size());
            field.assign(line.substr(pos, comma - pos));
            pos = comma;
        }
        fields.push_back(std::move(field));
        if (pos >= line.size()) return fields;
        ++pos;  // the comma
    }
}

void append_number(std::string& out, auto value) {
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

std::string format_history_line(const Reading& reading) {
    std::string line = format_iso8601(reading.time);
    line += ',';
    append_number(line, reading.record.Count);
    line += ',';
    append_number(line, reading.record.Stamp);
    for (const float value : reading.record.M) {
        line += ',';
        append_number(line, value);
    }
    line += "\r\n";
    return line;
}

std::optional<Reading> parse_history_line(std::string_view line) {
    const auto fields = csv_fields(line);
    if (!fields || fields->size() < 3 + kMaxValues) return std::nullopt;
    const auto time = parse_iso8601((*fields)[0]);
    const auto count = whole_number<std::int16_t>((*fields)[1]);
    const auto stamp = whole_number<std::int32_t>((*fields)[2]);
    if (!time || !count || *count < 0 || *count > static_cast<int>(kMaxValues) || !stamp) return std::nullopt;
    Reading reading{*time, {*count, *stamp, {}}};
    for (std::size_t i = 0; i < kMaxValues; ++i) {
        const auto value = whole_number<float>((*fields)[3 + i]);
        if (!value || !std::isfinite(*value)) return std::nullopt;
        reading.record.M[i] = *value;
    }
    return reading;
}

namespace {

// The file's last line when it has no line end (empty when the file ends in one), and whether
// the file holds a line end at all. nullopt with `error` set when the file cannot be read, or when
// its unfinished last line is longer than any history line (the file is then no history file, and
// nothing is written to it). `nul` tells whether the bytes read hold a NUL (the file may be UTF-16).
struct FileEnd {
    std::string unfinished;
    bool has_line_end = false;
};
std::optional<FileEnd> file_end(AppendFile& file, std::uint64_t size, std::string& error, bool& nul) {
    const std::uint64_t start = size - std::min<std::uint64_t>(size, kMaxHistoryLineBytes);
    std::string last;
    if (!read_at_most(file, start, static_cast<std::size_t>(size - start), last, error)) return std::nullopt;
    nul = last.find('\0') != std::string::npos;
    const std::size_t line_end = last.rfind('\n');
    if (line_end != std::string::npos) return FileEnd{last.substr(line_end + 1), true};
    if (start == 0) return FileEnd{last, false};
    error = "its last line is unfinished and longer than any history line";
    return std::nullopt;
}

// Appends all of `bytes`, in as many writes as the file system takes; `done` counts the bytes
// written. False with `error` set when a write fails or writes nothing.
bool append_all(AppendFile& file, std::string_view bytes, std::size_t& done, std::string& error) {
    done = 0;
    while (done < bytes.size()) {
        const std::ptrdiff_t n = file.append(bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            error = file.error();
            return false;
        }
        if (n == 0) {
            error = "only " + std::to_string(done) + " of " + std::to_string(bytes.size()) + " bytes were written";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

HistoryAppend append_history(const std::string& path, const Reading& reading, Files& files) {
    HistoryAppend out;
    std::string& error = out.error;
    OpenFailure failure;
    const auto file = files.open_append(path, failure);
    if (!file) {
        error = failure.reason;
        return out;
    }
    const auto size = file->size();
    bool nul = false;
    auto end = !size        ? std::nullopt
               : *size == 0 ? std::optional<FileEnd>(FileEnd{})
                            : file_end(*file, *size, error, nul);
    // Lines are appended in UTF-8: never to a file another program saved in another encoding
    // (whose ASCII characters hold NULs).
    if (std::string first; end && nul) {
        const bool read = read_at_most(*file, 0, kTextStartBytes, first, error);
        const TextStart found = text_start(first);
        if (read && found.encoding != TextEncoding::Utf8)
            error = found.error.empty() ? "it is UTF-16 text; Tovu appends its lines only to a UTF-8 history file"
                                        : undecodable_reason(found.error);
        if (!error.empty()) end.reset();
    }
    if (!size) {
        error = file->error();
    } else if (end) {
        // An unfinished last line is ended as it stands: a lone CR is the first half of its CR LF.
        std::string bytes;
        if (!end->unfinished.empty()) bytes = end->unfinished.back() == '\r' ? "\n" : "\r\n";
        const std::size_t ending = bytes.size();
        if (!end->has_line_end) bytes += kHistoryHeader;
        bytes += format_history_line(reading);
        std::size_t done = 0;
        append_all(*file, bytes, done, error);
        if (ending > 0 && done >= ending) {
            std::string_view line(end->unfinished);
            if (line.back() == '\r') line.remove_suffix(1);
            out.ended_line = std::string(line);
            out.ended_line_is_reading = parse_history_line(line).has_value();
        }
    }
    // A failure on closing is a late write error.
    if (!file->close() && error.empty()) error = file->error();
    return out;
}

HistoryTail read_history_tail(const std::string& path, std::size_t max, Files& files) {
    HistoryTail out;
    if (max == 0) return out;
    OpenFailure failure;
    const auto file = files.open_read_at(path, failure);
    if (!file) {
        // A missing file holds no readings yet; a path that cannot name one is an error.
        if (!failure.missing || !is_openable_path(path)) out.error = failure.reason;
        return out;
    }
    const auto size = file->size();
    if (!size) {
        out.error = file->error();
        return out;
    }
    const std::uint64_t start = *size - std::min<std::uint64_t>(*size, (max + 1) * kMaxHistoryLineBytes);
    std::string bytes, first;
    if (!read_at_most(*file, start, static_cast<std::size_t>(*size - start), bytes, out.error)) return out;
    // A file another program saved again (a byte-order mark, UTF-16) is read as the text it is.
    if (start > 0 && !read_at_most(*file, 0, kTextStartBytes, first, out.error)) return out;
    TextDecoder decoder;
    decoder.resume(start > 0 ? first : std::string_view(bytes).substr(0, kTextStartBytes), start);
    std::string decoded;
    if (!decoder.decode(bytes, decoded) || !decoder.finish(decoded)) {
        out.error = undecodable_reason(decoder.error());
        return out;
    }
    std::string_view text(decoded);
    // Reading from inside the file, the first line may be cut: it is left out.
    if (start > 0) {
        const std::size_t first_end = text.find('\n');
        text.remove_prefix(first_end == std::string_view::npos ? text.size() : first_end + 1);
    }
    // An unfinished last line is the rest of a write that did not finish: no reading.
    const std::size_t last_end = text.rfind('\n');
    text = last_end == std::string_view::npos ? std::string_view() : text.substr(0, last_end + 1);
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        pos = end + 1;
    }
    for (auto line = lines.rbegin(); line != lines.rend() && out.readings.size() < max; ++line)
        if (auto reading = parse_history_line(*line)) out.readings.push_back(*reading);
    std::reverse(out.readings.begin(), out.readings.end());
    return out;
}

}  // namespace tovu
