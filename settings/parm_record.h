// The settings record and its file, Tovu.bin: one 774-byte little-endian record at offset 0.
// Loading never fails (a missing or unreadable file gives the defaults, the latter with an
// error text); saving reports every rejected field and every write failure to its reporter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "file_io.h"
#include "fixed_text.h"
#include "status_text.h"

namespace tovu {

inline constexpr std::size_t kParmRecordSize = 774;
inline constexpr const char* kParmFileName = "Tovu.bin";

// The four settings. A fresh record has NUL-filled texts and zero numbers.
struct ParmRecord {
    FixedText PathMeas;         // directory that holds Meas.txt
    FixedText PathDat;          // directory into which Meas.dat is written
    FixedText Reserved;         // never set; saved as zero bytes
    std::int32_t Idle = 0;      // ms between noticing a new Meas.txt and reading it
    std::int16_t Sampling = 0;  // stored and shown only; 100..3000 when saved

    bool operator==(const ParmRecord&) const = default;
};

using ParmBytes = std::array<unsigned char, kParmRecordSize>;

ParmBytes encode_parm(const ParmRecord& record);
// Bytes beyond the end of a short `bytes` read as zero (fresh).
ParmRecord decode_parm(std::span<const unsigned char> bytes);

// The four setting texts, in the order Meas.txt directory, Meas.dat directory, Idle, Sampling.
using ParmTexts = std::array<std::string, 4>;

struct LoadedParmResult {
    ParmRecord parm;  // becomes LoadedParm
    ParmTexts texts;  // for the four setting boxes
    // Set when the file exists but could not be read (defaults given), or is damaged: shorter than
    // 774 bytes, or with a NUL after the text of a directory field (what it holds given).
    StatusText error;
    bool found = false;  // something named Tovu.bin is there (read, or reported in `error`)
    std::string reason;  // why it could not be read, as `error` says it
    std::string damage;  // what is wrong with a damaged file, as `error` says it
};

// Reads record 1 of the regular file `file` (symbolic links followed). When nothing by that name
// exists, `parm` stays fresh and the texts are the defaults: the current directory twice, "1500",
// "120". When something exists that cannot be read (a directory, a symbolic-link loop, a link to
// nothing, a file without read permission), the same, with `error` saying why. A damaged file
// (shorter than 774 bytes, a NUL after the text of a directory field) gives what it holds, bytes
// beyond a short file's end read as zero, with `error` naming Tovu.bin, what is wrong and what to
// do. A longer file is read as its record 1, as other programs read it.
LoadedParmResult load_parm(const std::filesystem::path& file = kParmFileName);

// Save PARM's rules, as a rejected field's status names them: "Sampling must be from 100 to 3000".
inline constexpr std::int64_t kSamplingLowest = 100;
inline constexpr std::int64_t kSamplingHighest = 3000;
inline constexpr const char* kFolderRule = "must be an existing folder";
inline constexpr const char* kIdleRule = "must be a number above 0";
inline constexpr const char* kSamplingRule = "must be from 100 to 3000";

// What the window's status line says at start-up when there is no Tovu.bin at all.
inline constexpr const char* kNoSettingsYet =
    "No settings are saved in this folder yet (no Tovu.bin): the boxes offer this folder; type the "
    "folders, press Save PARM and start Tovu again";

// Receives one message and returns once the user has acknowledged it.
using Reporter = std::function<void(const std::string& message)>;

// A field Save PARM did not accept: which, the rule it broke, and the message the user was shown.
struct Rejection {
    std::string field;    // "Meas.txt folder", "Meas.dat folder", "Idle", "Sampling"
    std::string rule;     // "must be from 100 to 3000"
    std::string value;    // as the message shows it: the trimmed text, or the rounded number
    std::string message;  // the message's own text: "Ilegal number: 5000"

    // "Sampling must be from 100 to 3000"
    std::string rule_text() const { return field + " " + rule; }
    bool operator==(const Rejection&) const = default;
};

// What a save did: how many fields were accepted and how many of them saved, which were not and
// why, whether Tovu.bin could not be written (and the message that said so), and the status text
// that says all this: every field saved, or the first one rejected with its rule ("Sampling must
// be from 100 to 3000; not saved: 5000; 3 of 4 saved").
struct SaveSummary {
    int accepted = 0;
    int saved = 0;                    // the accepted fields written to Tovu.bin (none when a rule saves all or nothing)
    std::vector<Rejection> rejected;  // in the order of the fields
    bool write_failed = false;
    std::string write_message;  // the message that reported it
    StatusText status;
};

// How a save treats a rejected field. FieldByField, the window's Save PARM: Tovu.bin is opened
// (created when missing) first, and each accepted field is written at once, so a rejected field is
// saved blank or 0. AllOrNothing, the settings command: the four fields are tested first, and
// Tovu.bin is written (once, all four fields) only when none is rejected; else it is not touched.
enum class SaveRule { FieldByField, AllOrNothing };

// Tests the four texts in order; reports each rejected field, and a file that cannot be written,
// through `report`; writes a fresh record holding the accepted fields as `rule` says.
// `files` is where Tovu.bin is written: the disk, or a test's stand-in.
SaveSummary save_parm(const ParmTexts& texts, const Reporter& report, const std::filesystem::path& file = kParmFileName,
                      Files& files = disk_files(), SaveRule rule = SaveRule::FieldByField);

// Text of the current directory as a full path; empty when it cannot be determined.
std::string current_directory_text();

}  // namespace tovu
