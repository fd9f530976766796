// The transfer pass: reads the latest reading from <meas dir>/Meas.txt, sets the five display
// texts as each becomes known, and writes the 22-byte record to <dat dir>/Meas.dat as its last
// step. Its result carries the finished status text: on success the path written, on failure
// the reason first, then the field, then the path. A failed pass writes nothing and keeps the
// texts it already set; it never throws.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "file_io.h"
#include "meas_record.h"
#include "status_text.h"

namespace tovu {

// Where the pass puts its texts: the Time text and value texts 0..3.
class TransferDisplay {
public:
    virtual ~TransferDisplay() = default;
    virtual void set_date_text(const std::string& text) = 0;
    virtual void set_value_text(std::size_t index, const std::string& text) = 0;
};

enum class TransferError {
    None,
    MeasTxtMissing,     // Meas.txt does not exist (or the directory setting is blank)
    MeasTxtUnreadable,  // it cannot be opened or read, or is not a regular file
    MeasTxtNotText,     // it cannot be decoded as text (neither UTF-8 nor UTF-16 with its mark)
    EndedEarly,         // it ends before the count, the stamp or a value
    MeasTxtChanged,     // it was rewritten between its two openings with a larger count
    FieldTooLong,       // a field is longer than 4096 bytes
    TooMuchBlank,       // more than 1 MiB of spaces and blank lines come before a field
    CountNotNumber,
    CountOutOfRange,  // beyond 16 bits, or outside 0 to 4
    StampNotNumber,
    StampOutOfRange,  // does not fit in 32 bits
    ValueNotNumber,
    ValueOutOfRange,    // does not fit in single precision
    MeasDatNotSet,      // the Meas.dat directory is blank: nothing is opened or written
    MeasDatNotWritten,  // the Meas.dat directory is missing, the file cannot be written or is a link
    NotTaken,           // the reading was read, and the caller's check did not take it: nothing written
};

struct TransferResult {
    TransferError error = TransferError::None;
    StatusText status;  // what the pass did or why it failed, reason first and path last
    MeasRecord record;  // what was written (on success)
    // The bytes of Meas.txt the reading was taken from (the second opening's, as far as it read,
    // up to kKeptBytes), and whether they are the whole file (its end was reached).
    std::string source;
    bool source_whole = false;
    bool ok() const { return error == TransferError::None; }
};

// How many of Meas.txt's bytes a pass keeps in TransferResult::source.
inline constexpr std::size_t kKeptBytes = 64 * 1024;

// Asked, once the reading has been read and before Meas.dat is written, whether to take it: the
// record and the bytes it was read from. Empty: always.
using TakeCheck = std::function<bool(const MeasRecord& record, std::string_view source)>;

inline constexpr const char* kMeasTxtName = "Meas.txt";
inline constexpr const char* kMeasDatName = "Meas.dat";

// Why nothing can be watched before the settings have been saved once.
inline constexpr const char* kDirectoryNotSet =
    "The Meas.txt directory is not set: type it in Address for Meas.txt, press Save PARM and start Tovu again";

// Why nothing is written while the Meas.dat directory is blank (never set, rejected by Save PARM,
// spaces): a pass would otherwise write Meas.dat at the top of the file system.
inline constexpr const char* kDatDirectoryNotSet =
    "The Meas.dat directory is not set, so no reading is written: type it in Address for Meas.dat and press Save "
    "PARM";

// The same, as tovu-headless says it: its own option, not the window's box.
inline constexpr const char* kHeadlessDatNotSet =
    "The Meas.dat directory is not set, so no reading is written: save it with tovu-headless --settings --meas-dat "
    "DIR, then start tovu-headless again";

// Why Meas.txt cannot be read when the folder that should hold it is not there; the folder follows.
inline constexpr const char* kMeasFolderMissing = "The Meas.txt folder does not exist (is the share mounted?): ";

// `meas_dir` is the Meas.txt directory as read from the settings; `dat_dir` the Meas.dat
// directory text (trimmed here); when either is blank (not set), the pass opens nothing; `decimal_separator` goes
// between the integer and the decimals of the value texts. `files` is where Meas.txt is read and Meas.dat written: the
// disk, or a test's stand-in.
// `take`, when given, may refuse the reading before anything is written (NotTaken).
TransferResult transfer_meas(std::string_view meas_dir, std::string_view dat_dir, TransferDisplay& display,
                             std::string_view decimal_separator = ".", Files& files = disk_files(),
                             const TakeCheck& take = {});

// Whether a directory setting or text holds anything but NULs and spaces (a never-set field is all
// NULs, a rejected one too, and an empty box holds nothing).
bool directory_set(std::string_view dir);
inline bool meas_directory_set(std::string_view meas_dir) { return directory_set(meas_dir); }

// <dir><separator><name>: the directory text followed by the platform's separator ('/', or '\\' on
// Windows) and the file name.
std::string join_path(std::string_view dir, std::string_view name);

// Meas.txt's path in the Meas.txt directory setting `meas_dir` (as read from the settings), and
// Meas.dat's in the Meas.dat directory text `dat_dir` (trimmed): the one rule of each.
std::string meas_txt_path(std::string_view meas_dir);
std::string meas_dat_path(std::string_view dat_dir);

// A path as a message may show it: as printable_text writes it (a NUL as \0), and a directory of
// nothing but NULs (never set) as "(directory not set)".
std::string shown_path(std::string_view path);

}  // namespace tovu
