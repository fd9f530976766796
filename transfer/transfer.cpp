#include "transfer.h"

#include <array>
#include <cstdint>
#include <optional>

#include "fixed_text.h"
#include "meas_reader.h"
#include "number_text.h"

namespace tovu {

namespace {

TransferResult failure(TransferError error, std::string message) {
    TransferResult result;
    result.error = error;
    result.message = std::move(message);
    return result;
}

std::string quoted(const std::string& text) {
    constexpr std::size_t kShown = 40;
    return "\"" + (text.size() > kShown ? std::string(cut_utf8(text, kShown)) + "..." : text) + "\"";
}

// Characters `first` (0-based) to `first + count - 1` of a UTF-8 text (fewer when shorter).
std::string utf8_chars(const std::string& text, std::size_t first, std::size_t count) {
    std::size_t index = 0;
    std::size_t begin = std::string::npos;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (index == first) begin = i;
        if (index == first + count) break;
        ++index;
    }
    return begin == std::string::npos ? std::string() : text.substr(begin, i - begin);
}

// Reads fields of one opening of Meas.txt and turns read problems into failures.
class PassReader {
public:
    PassReader(const std::string& path, FileSource& file) : path_(path), reader_(file) {}

    // The next field, the `position`th of the file (1 the count, 2 the stamp, then the values);
    // nullopt with `failed` set when it could not be read.
    std::optional<MeasField> field(std::size_t position, TransferResult& failed) {
        MeasField f;
        const auto status = reader_.next(f);
        if (status == FieldStatus::Ok) return f;
        // Messages are built only here: a pass that succeeds builds none.
        const std::string what = position == 1 ? "the count" : position == 2 ? "the stamp" : "value " + std::to_string(position - 2);
        switch (status) {
        case FieldStatus::Ok:
            break;
        case FieldStatus::End:
            failed = failure(TransferError::EndedEarly, path_ + " ends before " + what + " (field " + std::to_string(position) + ")");
            break;
        case FieldStatus::Unterminated:
            failed = failure(TransferError::EndedEarly, path_ + " ends inside the quotes of " + what + " (field " + std::to_string(position) + ")");
            break;
        case FieldStatus::TooLong:
            failed = failure(TransferError::FieldTooLong, what + " (field " + std::to_string(position) + ") of " + path_ +
                                                           " is longer than " + std::to_string(kMaxFieldBytes) + " bytes");
            break;
        case FieldStatus::ReadError:
            failed = failure(TransferError::MeasTxtUnreadable, "Cannot read " + path_);
            break;
        }
        return std::nullopt;
    }

private:
    const std::string& path_;
    FieldReader reader_;
};

// Opens Meas.txt; empty optional on success, else the failure.
std::optional<TransferResult> open_meas(FileSource& file, const std::string& path, const std::string& shown, bool first) {
    bool missing = false;
    const auto reason = file.open(path, first, missing);
    if (reason.empty()) return std::nullopt;
    if (missing) return failure(TransferError::MeasTxtMissing, "Meas.txt not found: " + shown + " (" + reason + ")");
    return failure(TransferError::MeasTxtUnreadable, "Cannot read " + shown + ": " + reason);
}

// The count field as a signed 16-bit integer (half to even).
std::optional<std::int16_t> read_count(const MeasField& f, const std::string& shown, TransferResult& failed) {
    const auto number = parse_decimal(trim_spaces(f.text));
    if (!number) {
        failed = failure(TransferError::CountNotNumber, "The count " + quoted(f.text) + " (field 1) of " + shown + " is not a number");
        return std::nullopt;
    }
    const auto value = round_half_even(*number);
    if (!value || *value < INT16_MIN || *value > INT16_MAX) {
        failed = failure(TransferError::CountOutOfRange, "The count " + quoted(f.text) + " (field 1) of " + shown + " does not fit in 16 bits");
        return std::nullopt;
    }
    return static_cast<std::int16_t>(*value);
}

}  // namespace

std::string join_path(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path += dir;
    path += '/';
    path += name;
    return path;
}

std::string shown_path(std::string_view path) {
    if (path.find('\0') == std::string_view::npos) return std::string(path);
    std::string out;
    bool had_nul = false;
    for (const char c : path) {
        if (c == '\0') had_nul = true;
        else out += c;
    }
    if (had_nul && (out.empty() || out.front() == '/')) return "(directory not set)" + out;
    return out;
}

TransferResult transfer_meas(std::string_view meas_dir, std::string_view dat_dir, TransferDisplay& display,
                             std::string_view decimal_separator) {
    TransferResult failed;
    MeasRecord r;
    std::array<MeasField, kMaxValues> values{};
    std::optional<MeasField> stamp;

    const std::string in_path = join_path(meas_dir, kMeasTxtName);
    const std::string out_path = join_path(trim_spaces(dat_dir), kMeasDatName);
    const std::string shown_in = shown_path(in_path);

    // First opening: the count alone decides how many fields the second one reads.
    FileSource file;
    if (auto f = open_meas(file, in_path, shown_in, true)) return *f;
    std::int16_t count = 0;
    {
        PassReader reader(shown_in, file);
        const auto field = reader.field(1, failed);
        if (!field) return failed;
        const auto first_count = read_count(*field, shown_in, failed);
        if (!first_count) return failed;
        count = *first_count;
    }
    file.close();
    r.Count = count;

    if (auto f = open_meas(file, in_path, shown_in, false)) return *f;
    std::size_t planned = 0;
    if (count >= 1 && count <= static_cast<std::int16_t>(kMaxValues)) {
        planned = static_cast<std::size_t>(count);
        PassReader reader(shown_in, file);
        const auto count_field = reader.field(1, failed);
        if (!count_field) return failed;
        const auto again = read_count(*count_field, shown_in, failed);
        if (!again) return failed;
        count = *again;
        stamp = reader.field(2, failed);
        if (!stamp) return failed;
        for (std::size_t i = 0; i < planned; ++i) {
            auto value = reader.field(i + 3, failed);
            if (!value) return failed;
            values[i] = std::move(*value);
        }
    }
    file.close();
    r.Count = count;
    if (count < 0 || count > static_cast<std::int16_t>(kMaxValues)) {
        return failure(TransferError::CountOutOfRange,
                       "The count " + std::to_string(count) + " (field 1) of " + shown_in + " is outside 0 to 4");
    }
    // A count that grew between the two openings names values that were never read.
    if (static_cast<std::size_t>(count) > planned) {
        return failure(TransferError::MeasTxtChanged, shown_in + " changed while it was read (the count went from " +
                                                          std::to_string(planned) + " to " + std::to_string(count) + ")");
    }

    // The stamp: a number unless quoted or not numeric, in which case it is text as it stands.
    std::string stamp_text;
    std::optional<DecimalNumber> stamp_number;
    if (stamp) {
        const auto trimmed = trim_spaces(stamp->text);
        stamp_number = parse_decimal(trimmed);
        if (stamp_number && !stamp->quoted) {
            const auto text = shortest_text(*stamp_number);
            if (!text) {
                return failure(TransferError::StampOutOfRange, "The stamp " + quoted(stamp->text) + " (field 2) of " + shown_in + " is out of range");
            }
            stamp_text = *text;
        } else {
            stamp_text = stamp->text;
        }
    }
    display.set_date_text(utf8_chars(stamp_text, 6, 4));

    if (stamp && !trim_spaces(stamp->text).empty()) {
        if (!stamp_number) {
            return failure(TransferError::StampNotNumber, "The stamp " + quoted(stamp->text) + " (field 2) of " + shown_in + " is not a number");
        }
        const auto value = round_half_even(*stamp_number);
        if (!value || *value < INT32_MIN || *value > INT32_MAX) {
            return failure(TransferError::StampOutOfRange, "The stamp " + quoted(stamp->text) + " (field 2) of " + shown_in + " does not fit in 32 bits");
        }
        r.Stamp = static_cast<std::int32_t>(*value);
    }

    const auto shown_count = static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < shown_count; ++i) {
        const auto name = [&] { return "Value " + std::to_string(i + 1) + " " + quoted(values[i].text); };
        const auto where = [&] { return " (field " + std::to_string(i + 3) + ") of " + shown_in; };
        const auto number = parse_decimal(trim_spaces(values[i].text));
        const auto formatted = number ? format_000_000(*number, decimal_separator) : std::nullopt;
        // A text that cannot be formatted is shown as it stands, then the conversion fails.
        display.set_value_text(i, formatted ? *formatted : values[i].text);
        if (!number) return failure(TransferError::ValueNotNumber, name() + where() + " is not a number");
        const auto single = formatted ? to_float(*number) : std::nullopt;
        if (!single) return failure(TransferError::ValueOutOfRange, name() + where() + " does not fit in single precision");
        r.M[i] = *single;
    }
    for (std::size_t i = shown_count; i < kMaxValues; ++i) display.set_value_text(i, std::string());

    if (const auto reason = write_meas_record(out_path, r); !reason.empty()) {
        return failure(TransferError::MeasDatNotWritten, "Cannot write " + shown_path(out_path) + ": " + reason);
    }
    TransferResult ok;
    ok.record = r;
    return ok;
}

}  // namespace tovu
