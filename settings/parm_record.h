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
    ParmRecord parm;   // becomes LoadedParm
    ParmTexts texts;   // for the four setting boxes
    // Set when the file exists but could not be read (defaults given), or is damaged: of another
    // size than 774 bytes, or with a control character in a directory field (what it holds given).
    StatusText error;
};

// Reads record 1 of the regular file `file` (symbolic links followed). When nothing by that name
// exists, `parm` stays fresh and the texts are the defaults: the current directory twice, "1500",
// "120". When something exists that cannot be read (a directory, a symbolic-link loop, a link to
// nothing, a file without read permission), the same, with `error` saying why. A damaged file
// (another size than 774 bytes, a control character in a directory field) gives what it holds,
// bytes beyond a short file's end read as zero, with `error` naming Tovu.bin, what is wrong and
// what to do.
LoadedParmResult load_parm(const std::filesystem::path& file = kParmFileName);

// Receives one message and returns once the user has acknowledged it.
using Reporter = std::function<void(const std::string& message)>;

// What a save did: how many fields were accepted, whether Tovu.bin could not be written, and the
// status text that says so.
struct SaveSummary {
    int accepted = 0;
    bool write_failed = false;
    StatusText status;
};

// Tests the four texts in order, writing a fresh record holding every accepted field after each
// acceptance; reports each rejected field, and a file that cannot be written, through `report`.
// `files` is where Tovu.bin is written: the disk, or a test's stand-in.
SaveSummary save_parm(const ParmTexts& texts, const Reporter& report, const std::filesystem::path& file = kParmFileName,
                      Files& files = disk_files());

// Text of the current directory as a full path; empty when it cannot be determined.
std::string current_directory_text();

}  // namespace tovu
