#include "parm_record.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

#include "number_text.h"
#include "file_io.h"
#include "little_endian.h"
#include "path_text.h"
#include "platform.h"
#include "printable_text.h"

namespace tovu {

namespace {

constexpr std::size_t kPathMeasOffset = 0;
constexpr std::size_t kPathDatOffset = 256;
constexpr std::size_t kReservedOffset = 512;
constexpr std::size_t kIdleOffset = 768;
constexpr std::size_t kSamplingOffset = 772;
static_assert(kSamplingOffset + 2 == kParmRecordSize);

void put_text(ParmBytes& out, std::size_t offset, const FixedText& text) {
    std::copy(text.bytes.begin(), text.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

FixedText get_text(const ParmBytes& in, std::size_t offset) {
    FixedText text;
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(offset), kFixedTextSize, text.bytes.begin());
    return text;
}

// The directory test of Save PARM: the entry T followed by the separator and "." must be an
// existing directory.
bool names_directory(const std::string& t) {
    const std::string probe = t + platform::kSeparator + ".";
    return is_openable_path(probe) && platform::path_kind(probe) == platform::PathKind::Directory;
}

std::string absolute_text(const std::filesystem::path& file) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    return platform::path_text(ec ? file : absolute);
}

// A trimmed Idle or Sampling text rounded half to even, or nullopt when it is not a plain
// decimal number or does not fit between `low` and `high`.
std::optional<std::int64_t> to_integer(const std::string& trimmed, std::int64_t low, std::int64_t high) {
    const auto number = parse_decimal(trimmed, NumberSyntax::Plain);
    if (!number) return std::nullopt;
    const auto value = round_half_even(*number);
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

// What is wrong with a Tovu.bin of `size` bytes that decoded to `r`, in plain words; empty when
// nothing is. Record 1 is all Tovu reads and writes: a longer file is a file of more records, and
// its record 1 is read whole. A shorter one was not written whole. A directory field holds a text
// padded with spaces, or nothing but NULs (never set); a folder's name may hold any character but
// a NUL (so Save PARM, which tests the folder, never stores one): a NUL after a text is no path.
std::string parm_damage(std::size_t size, const ParmRecord& r) {
    std::string damage;
    const auto add = [&](const std::string& what) { damage += (damage.empty() ? "" : "; ") + what; };
    if (size < kParmRecordSize)
        add("it holds " + std::to_string(size) + " bytes, not " + std::to_string(kParmRecordSize));
    const auto check_field = [&](const FixedText& field, std::size_t offset, const char* name) {
        const auto& bytes = field.bytes;
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; })) return;
        const auto nul = std::find(bytes.begin(), bytes.end(), '\0');
        if (nul == bytes.end()) return;
        const auto at = offset + static_cast<std::size_t>(nul - bytes.begin());
        if (at >= size) return;  // beyond a short file's end: its size says it
        add(std::string("the ") + name + " directory holds a NUL character at byte " + std::to_string(at + 1));
    };
    check_field(r.PathMeas, kPathMeasOffset, "Meas.txt");
    check_field(r.PathDat, kPathDatOffset, "Meas.dat");
    return damage;
}

// The status after a save that rejected a field: the first rejected field with its rule and value
// (as the path, which a short line shortens), then the others rejected and how many were saved.
StatusText rejected_status(const SaveSummary& summary) {
    const Rejection& first = summary.rejected.front();
    std::string tail;
    for (std::size_t i = 1; i < summary.rejected.size(); ++i)
        tail += (i == 1 ? "; also not saved: " : ", ") + summary.rejected[i].field;
    tail += summary.saved == 0 ? std::string("; nothing saved") : "; " + std::to_string(summary.saved) + " of 4 saved";
    return StatusText::of(first.rule_text() + "; not saved: ", first.value, tail);
}

}  // namespace

ParmBytes encode_parm(const ParmRecord& r) {
    ParmBytes out{};
    put_text(out, kPathMeasOffset, r.PathMeas);
    put_text(out, kPathDatOffset, r.PathDat);
    put_text(out, kReservedOffset, r.Reserved);
    put_le(out, kIdleOffset, static_cast<std::uint32_t>(r.Idle));
    put_le(out, kSamplingOffset, static_cast<std::uint16_t>(r.Sampling));
    return out;
}

ParmRecord decode_parm(std::span<const unsigned char> bytes) {
    ParmBytes in{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), in.size()), in.begin());
    ParmRecord r;
    r.PathMeas = get_text(in, kPathMeasOffset);
    r.PathDat = get_text(in, kPathDatOffset);
    r.Reserved = get_text(in, kReservedOffset);
    r.Idle = static_cast<std::int32_t>(get_le<std::uint32_t>(in, kIdleOffset));
    r.Sampling = static_cast<std::int16_t>(get_le<std::uint16_t>(in, kSamplingOffset));
    return r;
}

std::string current_directory_text() {
    std::error_code ec;
    const auto dir = std::filesystem::current_path(ec);
    return ec ? std::string() : platform::path_text(dir);
}

LoadedParmResult load_parm(const std::filesystem::path& file) {
    LoadedParmResult result;
    // Only a name that is not there at all, not even as a symbolic link, is quietly missing;
    // whatever else stands there and cannot be read is reported.
    const std::string path = platform::path_text(file);
    platform::ErrorCode err = 0;
    std::string reason;
    if (!platform::entry_exists(path, err)) {
        if (err != 0) reason = platform::error_text(err);
    } else {
        std::string bytes;
        // One byte more than the record tells a longer file.
        if (read_file_start(path, kParmRecordSize + 1, bytes, reason)) {
            result.parm = decode_parm(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
            result.texts = {result.parm.PathMeas.text(), result.parm.PathDat.text(), std::to_string(result.parm.Idle),
                            std::to_string(result.parm.Sampling)};
            // What it holds is used all the same; the message says what is wrong and what to do.
            if (const std::string damage = parm_damage(bytes.size(), result.parm); !damage.empty()) {
                result.damage = damage;
                result.error = StatusText::of("Tovu.bin is damaged (" + damage +
                                                  "): check the settings, save them again with Save PARM and start "
                                                  "Tovu again; until then it is read as it stands: ",
                                              absolute_text(file));
            }
            result.found = true;
            return result;
        }
        // The name is there but leads nowhere.
        if (platform::path_kind(path) == platform::PathKind::Missing)
            reason = "it is a symbolic link to a file that does not exist";
    }
    result.found = !reason.empty();
    result.reason = reason;
    if (!reason.empty()) {
        result.error = StatusText::of("Cannot read Tovu.bin (" + reason + "); defaults offered: ", absolute_text(file));
    }
    const auto here = current_directory_text();
    result.texts = {here, here, "1500", "120"};
    return result;
}

SaveSummary save_parm(const ParmTexts& texts, const Reporter& report, const std::filesystem::path& file, Files& files,
                      SaveRule rule) {
    SaveSummary summary;
    ParmRecord r;
    std::unique_ptr<RecordFile> opened;
    bool& write_failed = summary.write_failed;
    const auto fail_write = [&] {
        write_failed = true;
        summary.write_message =
            "Cannot write " + printable_text(absolute_text(file)) + ": " + printable_text(opened->error());
        report(summary.write_message);
    };
    const auto open = [&] {
        opened = files.open_record(platform::path_text(file));
        if (!opened->is_open()) fail_write();
    };
    const auto write_record = [&] {
        if (!write_failed && !opened->write_record(encode_parm(r))) fail_write();
        if (!write_failed) summary.saved = summary.accepted;
    };
    if (rule == SaveRule::FieldByField) open();
    const auto write = [&] {
        ++summary.accepted;
        if (rule == SaveRule::FieldByField) write_record();
    };
    const auto reject = [&](const char* field, const char* rule, const std::string& value, std::string message) {
        summary.rejected.push_back({field, rule, value, std::move(message)});
        report(summary.rejected.back().message);
    };

    // A directory field is accepted when its trimmed text names an existing directory and the
    // field can hold it (on Windows, every character is in the ANSI code page).
    const auto directory_field = [&](const std::string& text, FixedText& field, const char* name,
                                     const std::string& file_name) {
        const std::string dir(trim_spaces(text));
        if (names_directory(dir) && field.assign(dir)) {
            write();
        } else {
            reject(name, kFolderRule, printable_text(dir),
                   "Not found directory for " + file_name + "\r\n" + printable_text(dir));
        }
    };
    directory_field(texts[0], r.PathMeas, "Meas.txt folder", "Meas.txt");
    directory_field(texts[1], r.PathDat, "Meas.dat folder", "Meas.dat");

    // A number field: a text that is not a number is shown as typed, one out of range as rounded.
    const auto number_field = [&](const std::string& text, const char* name, const char* rule, std::int64_t low,
                                  std::int64_t high, std::int64_t min,
                                  std::int64_t max) -> std::optional<std::int64_t> {
        const std::string trimmed(trim_spaces(text));
        const auto value = to_integer(trimmed, low, high);
        const std::string shown = value ? std::to_string(*value) : printable_text(trimmed);
        if (value && *value >= min && *value <= max) return value;
        reject(name, rule, shown, "Ilegal number: " + shown);
        return std::nullopt;
    };
    if (const auto idle = number_field(texts[2], "Idle", kIdleRule, INT32_MIN, INT32_MAX, 1, INT32_MAX)) {
        r.Idle = static_cast<std::int32_t>(*idle);
        write();
    }
    if (const auto sampling = number_field(texts[3], "Sampling", kSamplingRule, INT16_MIN, INT16_MAX, kSamplingLowest,
                                           kSamplingHighest)) {
        r.Sampling = static_cast<std::int16_t>(*sampling);
        write();
    }

    if (rule == SaveRule::AllOrNothing && summary.rejected.empty()) {
        open();
        write_record();
    }
    if (opened && !write_failed && !opened->close()) {
        fail_write();
        summary.saved = 0;
    }

    const std::string where = absolute_text(file);
    if (write_failed) {
        summary.status = StatusText::of("Settings not saved (" + opened->error() + "): ", where);
    } else if (!summary.rejected.empty()) {
        summary.status = rejected_status(summary);
    } else {
        summary.status = StatusText::of("Settings saved in ", where, "; they take effect when Tovu starts again");
    }
    return summary;
}

}  // namespace tovu
