// The whole transfer pass through real files. The first input byte chooses what Meas.dat is
// before the pass (missing, or 0 to 30 old bytes) and which write failure the disk puts in; the
// rest is Meas.txt, whose length picks the decimal separator. A pass that succeeds must leave Meas.dat holding the
// record it returns, encoded, with the old bytes after the 22nd kept; one that fails must leave
// it byte for byte as it was, or still missing, and no other file behind. Then the session the
// program runs takes the same Meas.txt with Run, over the same disk: its view must show what the
// pass showed, its status must say the same, and Meas.dat must be left as the pass left it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fault_files.h"
#include "scratch_dir.h"
#include "fuzz_check.h"
#include "meas_record.h"
#include "parm_record.h"
#include "session.h"
#include "transfer.h"
#include "utf8_text.h"

namespace {

namespace fs = std::filesystem;
using namespace tovu;
using testing::FaultFiles;
using testing::WriteFault;

// Each input gets a fresh scratch directory on tmpfs when there is one, and removes it itself:
// libFuzzer ends without running exit handlers (an input that breaks a check leaves its own).
using testing::ScratchDir;

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    FUZZ_CHECK(out.good());
}

// The file's bytes, or nullopt when there is no such file.
std::optional<std::string> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Checks the order of the texts: the Time text first, then values 0 to 3, each once.
class CheckingDisplay final : public TransferDisplay {
public:
    void set_date_text(const std::string& text) override {
        FUZZ_CHECK(calls == 0);
        date = text;
        ++calls;
    }
    void set_value_text(std::size_t index, const std::string& text) override {
        FUZZ_CHECK(index + 1 == calls);
        values.at(index) = text;
        ++calls;
    }
    std::size_t calls = 0;
    std::string date;
    std::array<std::string, kMaxValues> values;
};

// Run pressed on a session over `dir` (Meas.txt and Meas.dat both there) and `files`: the pass the
// program runs gives what the bare pass gave, and leaves Meas.dat as it found it.
void session_agrees(const fs::path& dir, Files& files, const std::string& separator, const TransferResult& bare,
                    const CheckingDisplay& display) {
    ParmRecord parm;
    parm.PathMeas.assign(dir.string());
    const auto bytes = encode_parm(parm);
    write_bytes(dir / "Tovu.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const auto before = bytes_of(dir / "Meas.dat");
    SessionOptions options;
    options.parm_file = dir / "Tovu.bin";
    options.decimal_separator = separator;
    SessionWorld world;
    world.files = &files;
    Session session(options, world);
    session.start();
    session.handle(RunStopPressed{}, dir.string());
    const SessionView view = session.view();
    fs::remove(dir / "Tovu.bin");
    FUZZ_CHECK(bytes_of(dir / "Meas.dat") == before);
    FUZZ_CHECK(view.status.text == bare.status);
    FUZZ_CHECK(view.status.kind == (bare.ok() ? StatusKind::News : StatusKind::Failure));
    if (!bare.ok()) return;
    FUZZ_CHECK(view.counts.latest == bare.record);
    FUZZ_CHECK(view.boxes[0].text == display.date);
    for (std::size_t i = 0; i < kMaxValues; ++i) FUZZ_CHECK(view.boxes[i + 1].text == display.values[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t setup = data[0];
    const std::string_view meas_txt(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Bits 0-4: Meas.dat missing (0) or holding that many old bytes less one (0 to 30, so
    // shorter and longer than a record). Bits 5-7: the fault put in, 1 to 4, none otherwise; a
    // short write and a failing close are tried only on a Meas.dat that the pass creates, as
    // bytes written over an old record cannot be taken back.
    const std::size_t old_size = setup & 0x1F;
    const bool existed = old_size != 0;
    WriteFault fault = WriteFault::None;
    switch (setup >> 5) {
    case 1:
        fault = WriteFault::OpenFails;
        break;
    case 2:
        fault = WriteFault::WriteFails;
        break;
    case 3:
        fault = existed ? WriteFault::None : WriteFault::ShortWrite;
        break;
    case 4:
        fault = existed ? WriteFault::None : WriteFault::CloseFails;
        break;
    default:
        break;
    }
    const std::string separator = meas_txt.size() % 3 == 0 ? "," : ".";

    const ScratchDir scratch(ScratchDir::Where::RamBacked);
    const fs::path in = scratch.path() / "Meas.txt";
    const fs::path out = scratch.path() / "Meas.dat";
    write_bytes(in, meas_txt);
    std::string old;
    for (std::size_t i = 0; i + 1 < old_size; ++i) old += static_cast<char>('A' + i % 26);
    if (existed) write_bytes(out, old);

    CheckingDisplay display;
    FaultFiles files;
    files.write_fault = fault;
    const TransferResult result =
        transfer_meas(scratch.path().string(), scratch.path().string(), display, separator, files);
    FUZZ_CHECK(names_in(scratch.path()) == (existed || result.ok() ? std::vector<std::string>{"Meas.dat", "Meas.txt"}
                                                                   : std::vector<std::string>{"Meas.txt"}));
    const auto after = bytes_of(out);
    session_agrees(scratch.path(), files, separator, result, display);
    // Whatever the file held, the message is one printable line of UTF-8.
    FUZZ_CHECK(is_valid_utf8(result.status.text));
    FUZZ_CHECK(std::none_of(result.status.text.begin(), result.status.text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }));
    if (!result.ok()) {
        FUZZ_CHECK(!result.status.text.empty());
        FUZZ_CHECK(after.has_value() == existed);
        if (existed) FUZZ_CHECK(*after == old);
        return 0;
    }

    // Success: only with a disk that works, and Meas.dat holds the record.
    FUZZ_CHECK(fault == WriteFault::None);
    FUZZ_CHECK(result.status.text.starts_with("Reading transferred to "));
    FUZZ_CHECK(after.has_value());
    const auto record = encode_meas(result.record);
    std::string expected(record.begin(), record.end());
    if (old.size() > expected.size()) expected += old.substr(expected.size());
    FUZZ_CHECK(*after == expected);
    // What the record and the texts say agree with one another.
    const auto& r = result.record;
    FUZZ_CHECK(r.Count >= 0 && r.Count <= static_cast<std::int16_t>(kMaxValues));
    FUZZ_CHECK(display.calls == 1 + kMaxValues);
    FUZZ_CHECK(r.Count != 0 || (r.Stamp == 0 && display.date.empty()));
    for (std::size_t i = 0; i < kMaxValues; ++i) {
        const bool used = i < static_cast<std::size_t>(r.Count);
        FUZZ_CHECK(used || (r.M[i] == 0.0f && display.values[i].empty()));
        if (used) {
            // "000.000": at least three integer digits, the separator, three decimals.
            const std::string& v = display.values[i];
            FUZZ_CHECK(v.size() >= 3 + separator.size() + 3);
            FUZZ_CHECK(v.compare(v.size() - 3 - separator.size(), separator.size(), separator) == 0);
        }
    }
    return 0;
}
