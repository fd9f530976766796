#include "transfer.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstdint>
#include <optional>

#include "utf8_text.h"
#include "meas_reader.h"
#include "number_text.h"
#include "platform.h"
#include "text_decoding.h"

namespace tovu {

namespace {

std::string capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// A field's text as a message shows it: in quotes and cut short (the message must fit a status
// line); what it holds that is not printable (a quoted field can hold line ends) is written out
// by StatusText::of.
std::string quoted(const std::string& text) {
    constexpr std::size_t kShown = 24;
    const std::string_view shown = text.size() > kShown ? cut_utf8(text, kShown) : std::string_view(text);
    return "\"" + std::string(shown) + (shown.size() < text.size() ? "...\"" : "\"");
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

// Ends a pass with a failure. Messages are built only on failure: a pass that succeeds builds none.
// `lead` says what went wrong; the path follows it.
TransferResult failure(TransferError error, std::string lead, const std::string& path) {
    TransferResult result;
    result.error = error;
    result.status = StatusText::of(std::move(lead), shown_path(path));
    return result;
}

TransferResult directory_not_set_failure(TransferError error, const char* message) {
    TransferResult result;
    result.error = error;
    result.status = StatusText::of(message);
    return result;
}

// Reads the next field, the `position`th of the file (1 the count, 2 the stamp, then the values),
// into `out`; false with `failed` set when it could not be read.
bool read_field(FieldReader& reader, const DecodedSource& text, std::size_t position, MeasField& out,
                const std::string& in_path, TransferResult& failed) {
    const auto status = reader.next(out);
    if (status == FieldStatus::Ok) return true;
    const std::string what = position == 1   ? "the count"
                             : position == 2 ? "the stamp"
                                             : "value " + std::to_string(position - 2);
    const std::string where = ", field " + std::to_string(position) + " of ";
    switch (status) {
    case FieldStatus::Ok:
    case FieldStatus::End:
        failed = failure(TransferError::EndedEarly, "Meas.txt ends before " + what + where, in_path);
        break;
    case FieldStatus::Unterminated:
        failed = failure(TransferError::EndedEarly, "Meas.txt ends inside the quotes of " + what + where, in_path);
        break;
    case FieldStatus::TooLong:
        failed = failure(TransferError::FieldTooLong,
                         capitalized(what) + " is longer than " + std::to_string(kMaxFieldBytes) + " bytes" + where,
                         in_path);
        break;
    case FieldStatus::TooMuchBlank:
        failed = failure(TransferError::TooMuchBlank,
                         "More than " + std::to_string(kMaxBlankBytes) +
                             " bytes of spaces and blank lines come before " + what + where,
                         in_path);
        break;
    case FieldStatus::ReadError:
        failed =
            text.undecodable()
                ? failure(TransferError::MeasTxtNotText,
                          "Meas.txt cannot be read as text (" + undecodable_reason(reader.error()) + "): ", in_path)
                : failure(TransferError::MeasTxtUnreadable, "Cannot read Meas.txt (" + reader.error() + "): ", in_path);
        break;
    }
    return false;
}

// A source that keeps the first kKeptBytes bytes read through it, and notes its end.
class KeptSource final : public ByteSource {
public:
    explicit KeptSource(ByteSource& source) : source_(source) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        const std::ptrdiff_t got = source_.read(buffer, size);
        if (got == 0) ended = true;
        if (got > 0 && kept.size() < kKeptBytes) {
            const auto room = kKeptBytes - kept.size();
            kept.append(buffer, std::min(static_cast<std::size_t>(got), room));
            if (static_cast<std::size_t>(got) > room) overflowed = true;
        }
        return got;
    }
    std::string error() const override { return source_.error(); }
    std::string kept;
    bool ended = false;
    bool overflowed = false;

private:
    ByteSource& source_;
};

// Opens Meas.txt; nullptr with `failed` set when it cannot be used.
std::unique_ptr<ByteSource> open_meas(Files& files, const std::string& path, TransferResult& failed) {
    OpenFailure why;
    auto source = files.open_read(path, why);
    if (source) return source;
    failed =
        why.folder_missing ? failure(TransferError::MeasTxtMissing, kMeasFolderMissing, std::string(folder_of(path)))
        : why.missing      ? failure(TransferError::MeasTxtMissing, "Meas.txt not found (" + why.reason + "): ", path)
                      : failure(TransferError::MeasTxtUnreadable, "Cannot read Meas.txt (" + why.reason + "): ", path);
    return nullptr;
}

// The count field as a signed 16-bit integer (half to even); false with `failed` set.
bool read_count(const MeasField& f, const std::string& in_path, std::int16_t& count, TransferResult& failed) {
    const auto number = parse_decimal(trim_spaces(f.text));
    const auto value = number ? round_half_even(*number) : std::nullopt;
    if (value && *value >= INT16_MIN && *value <= INT16_MAX) {
        count = static_cast<std::int16_t>(*value);
        return true;
    }
    const std::string where = ": " + quoted(f.text) + ", field 1 of ";
    failed = number ? failure(TransferError::CountOutOfRange, "The count does not fit in 16 bits" + where, in_path)
                    : failure(TransferError::CountNotNumber, "The count is not a number" + where, in_path);
    return false;
}

}  // namespace

bool directory_set(std::string_view dir) {
    return dir.find_first_not_of(std::string_view("\0 ", 2)) != std::string_view::npos;
}

std::string join_path(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path += dir;
    path += platform::kSeparator;
    path += name;
    return path;
}

std::string meas_txt_path(std::string_view meas_dir) { return join_path(meas_dir, kMeasTxtName); }

std::string meas_dat_path(std::string_view dat_dir) { return join_path(trim_spaces(dat_dir), kMeasDatName); }

std::string shown_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos && has_unset_directory(path))
        return "(directory not set)" + printable_text(path.substr(path.rfind(platform::kSeparator)));
    return printable_text(path);
}

TransferResult transfer_meas(std::string_view meas_dir, std::string_view dat_dir, TransferDisplay& display,
                             std::string_view decimal_separator, Files& files, const TakeCheck& take) {
    TransferResult failed;
    MeasRecord r;
    std::array<MeasField, kMaxValues> values{};
    MeasField count_field;
    MeasField stamp;
    bool have_stamp = false;

    if (!meas_directory_set(meas_dir))
        return directory_not_set_failure(TransferError::MeasTxtMissing, kDirectoryNotSet);
    if (!directory_set(dat_dir)) return directory_not_set_failure(TransferError::MeasDatNotSet, kDatDirectoryNotSet);
    const std::string in_path = meas_txt_path(meas_dir);

    // First opening: the count alone decides how many fields the second one reads.
    std::int16_t count = 0;
    {
        const auto file = open_meas(files, in_path, failed);
        if (!file) return failed;
        DecodedSource text(*file);
        FieldReader reader(text);
        if (!read_field(reader, text, 1, count_field, in_path, failed) ||
            !read_count(count_field, in_path, count, failed)) {
            return failed;
        }
    }

    std::size_t planned = 0;
    std::string source;
    bool source_whole = false;
    {
        // Looked at again: it may have been replaced since the first opening.
        const auto file = open_meas(files, in_path, failed);
        if (!file) return failed;
        KeptSource kept(*file);
        DecodedSource text(kept);
        FieldReader reader(text);
        if (count >= 1 && count <= static_cast<std::int16_t>(kMaxValues)) {
            planned = static_cast<std::size_t>(count);
            if (!read_field(reader, text, 1, count_field, in_path, failed) ||
                !read_count(count_field, in_path, count, failed) ||
                !read_field(reader, text, 2, stamp, in_path, failed)) {
                return failed;
            }
            have_stamp = true;
            for (std::size_t i = 0; i < planned; ++i) {
                if (!read_field(reader, text, i + 3, values[i], in_path, failed)) return failed;
            }
        }
        source = std::move(kept.kept);
        source_whole = kept.ended && !kept.overflowed;
    }
    r.Count = count;
    if (count < 0 || count > static_cast<std::int16_t>(kMaxValues)) {
        return failure(TransferError::CountOutOfRange,
                       "The count is outside 0 to 4: " + std::to_string(count) + ", field 1 of ", in_path);
    }
    // A count that grew between the two openings names values that were never read.
    if (static_cast<std::size_t>(count) > planned) {
        return failure(TransferError::MeasTxtChanged,
                       "Meas.txt changed while it was read (the count went from " + std::to_string(planned) + " to " +
                           std::to_string(count) + "): ",
                       in_path);
    }

    // The stamp: a number unless quoted or not numeric, in which case it is text as it stands.
    // The Time text is characters 7 to 10 of its text form; a number's shortest form can be
    // thousands of characters long (1e-4199), so only those four are made.
    std::string date_text;
    std::optional<DecimalNumber> stamp_number;
    if (have_stamp) {
        stamp_number = parse_decimal(trim_spaces(stamp.text));
        date_text =
            stamp_number && !stamp.quoted ? shortest_text_chars(*stamp_number, 6, 4) : utf8_chars(stamp.text, 6, 4);
    }
    display.set_date_text(date_text);

    if (have_stamp && !trim_spaces(stamp.text).empty()) {
        const auto value = stamp_number ? round_half_even(*stamp_number) : std::nullopt;
        if (!value || *value < INT32_MIN || *value > INT32_MAX) {
            const std::string where = ": " + quoted(stamp.text) + ", field 2 of ";
            return stamp_number
                       ? failure(TransferError::StampOutOfRange, "The stamp does not fit in 32 bits" + where, in_path)
                       : failure(TransferError::StampNotNumber, "The stamp is not a number" + where, in_path);
        }
        r.Stamp = static_cast<std::int32_t>(*value);
    }

    const auto shown_count = static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < shown_count; ++i) {
        const auto number = parse_decimal(trim_spaces(values[i].text));
        const auto formatted = number ? format_000_000(*number, decimal_separator) : std::nullopt;
        // A text that cannot be formatted is shown as it stands, then the conversion fails.
        display.set_value_text(i, formatted ? *formatted : values[i].text);
        const auto single = formatted ? to_float(*number) : std::nullopt;
        if (!single) {
            const std::string value = "Value " + std::to_string(i + 1);
            const std::string where = ": " + quoted(values[i].text) + ", field " + std::to_string(i + 3) + " of ";
            return number ? failure(TransferError::ValueOutOfRange, value + " does not fit in single precision" + where,
                                    in_path)
                          : failure(TransferError::ValueNotNumber, value + " is not a number" + where, in_path);
        }
        r.M[i] = *single;
    }
    for (std::size_t i = shown_count; i < kMaxValues; ++i) display.set_value_text(i, std::string());

    if (take && !take(r, source)) {
        TransferResult not_taken;
        not_taken.error = TransferError::NotTaken;
        not_taken.record = r;
        return not_taken;
    }
    const std::string out_path = meas_dat_path(dat_dir);
    if (const auto reason = write_meas_record(out_path, r, files); !reason.empty()) {
        if (reason == platform::kRefusedLinkText)
            return failure(TransferError::MeasDatNotWritten,
                           "Meas.dat is a symbolic link; Tovu writes no file through a link: ", out_path);
        return failure(TransferError::MeasDatNotWritten, "Cannot write Meas.dat (" + reason + "): ", out_path);
    }
    TransferResult ok;
    ok.record = r;
    ok.source = std::move(source);
    ok.source_whole = source_whole;
    ok.status = StatusText::of("Reading transferred to ", shown_path(out_path));
    return ok;
}

}  // namespace tovu
