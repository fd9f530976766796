// tovu-headless --settings as built: Save PARM from a terminal. Each row runs the command in a
// scratch folder and, from the same start, the window's Save PARM (the session's save, with the
// boxes filled as the window fills them at start-up and the same fields typed over them): the
// messages must be the same, each rejected field named on the terminal with its rule; when every
// field is accepted the bytes of Tovu.bin and the status are the same too, and when one is
// rejected the command saves nothing where the window saves the fields it accepted.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parm_record.h"
#include "run_program.h"
#include "session.h"
#include "settings_command.h"
#include "temp_dir_test.h"

namespace {

using tovu::testing::ProgramRun;
using tovu::testing::run_program;

#ifdef TOVU_HEADLESS_PATH
const std::string kHeadless = TOVU_HEADLESS_PATH;
#else
const std::string kHeadless;
#endif

// A record as Save PARM writes it; a folder given as nullptr was not saved (NULs).
std::string record_bytes(const char* meas, const char* dat, std::int32_t idle, std::int16_t sampling) {
    tovu::ParmRecord parm;
    if (meas != nullptr) parm.PathMeas.assign(meas);
    if (dat != nullptr) parm.PathDat.assign(dat);
    parm.Idle = idle;
    parm.Sampling = sampling;
    const auto bytes = tovu::encode_parm(parm);
    return std::string(bytes.begin(), bytes.end());
}

class SettingsCommand : public tovu::testing::TempDirTest {
protected:
    void SetUp() override {
        if (kHeadless.empty()) GTEST_SKIP() << "tovu-headless is not built";
        TempDirTest::SetUp();
        std::filesystem::create_directory("in");
        std::filesystem::create_directory("out");
    }
    // Puts Tovu.bin back as a row starts: `bytes`, or none when nullopt.
    void start_from(const std::optional<std::string>& bytes) {
        std::filesystem::remove("Tovu.bin");
        if (bytes) write_file("Tovu.bin", *bytes);
    }
    // Tovu.bin's bytes; nullopt when there is none.
    std::optional<std::string> tovu_bin() const {
        if (!std::filesystem::exists("Tovu.bin")) return std::nullopt;
        return read_file("Tovu.bin");
    }
};

// What the window's Save PARM does from the same start: the session started, its boxes as the
// window shows them, the typed fields over them, then Save PARM.
struct WindowSave {
    std::vector<std::string> messages;
    tovu::StatusText status;
};
WindowSave window_save(const tovu::TypedSettings& typed) {
    tovu::Session session;
    const tovu::StartUp started = session.start();
    tovu::ParmTexts boxes;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = typed[i] ? *typed[i] : tovu::setting_box_text(started.texts[i]);
    WindowSave saved;
    session.handle(tovu::SavePressed{boxes, [&](const std::string& m) { saved.messages.push_back(m); }}, "");
    saved.status = session.view().status.text;
    return saved;
}

std::vector<std::string> arguments(const tovu::TypedSettings& typed) {
    std::vector<std::string> args{"--settings"};
    const char* names[] = {"--meas-txt", "--meas-dat", "--idle", "--sampling"};
    for (std::size_t i = 0; i < typed.size(); ++i)
        if (typed[i]) args.push_back(std::string(names[i]) + "=" + *typed[i]);
    return args;
}

TEST_F(SettingsCommand, SavesWhatTheWindowsSavePARMSavesOrNothing) {
    constexpr std::nullopt_t kKeep = std::nullopt;  // a field not given
    const std::string here = dir().string();
    const std::string saved = record_bytes("in", "out", 1500, 120);
    const std::string only_idle = record_bytes(nullptr, nullptr, 1500, 0);  // folders never set: NULs
    const struct {
        const char* name;
        std::optional<std::string> before;  // Tovu.bin as the row starts
        tovu::TypedSettings typed;
        int exit_code;
        std::vector<std::string> rules;  // each rejected field as the terminal names it
        std::string after;               // Tovu.bin after the window's Save PARM
        std::string status;              // the command's last line when a field was rejected
    } rows[] = {
        {"all four at their lowest",
         std::nullopt,
         {"in", "out", "1", "100"},
         0,
         {},
         record_bytes("in", "out", 1, 100),
         ""},
        {"all four at their highest",
         std::nullopt,
         {" in ", "out", "2147483647", "3000"},
         0,
         {},
         record_bytes("in", "out", INT32_MAX, 3000),
         ""},
        {"no Tovu.bin: the fields not given are the window's defaults",
         std::nullopt,
         {"in", kKeep, kKeep, kKeep},
         0,
         {},
         record_bytes("in", here.c_str(), 1500, 120),
         ""},
        {"the fields not given keep what Tovu.bin holds",
         saved,
         {kKeep, kKeep, kKeep, "3000"},
         0,
         {},
         record_bytes("in", "out", 1500, 3000),
         ""},
        {"Idle 0, just below its rule",
         saved,
         {kKeep, kKeep, "0", kKeep},
         1,
         {"Idle must be a number above 0: 0"},
         record_bytes("in", "out", 0, 120),
         "Idle must be a number above 0; not saved: 0; nothing saved"},
        {"Idle negative",
         saved,
         {kKeep, kKeep, "-5", kKeep},
         1,
         {"Idle must be a number above 0: -5"},
         record_bytes("in", "out", 0, 120),
         "Idle must be a number above 0; not saved: -5; nothing saved"},
        // The window saves the Idle blank; the command keeps the one that works.
        {"Idle with a unit over a working Idle",
         saved,
         {kKeep, kKeep, "1.5s", kKeep},
         1,
         {"Idle must be a number above 0: 1.5s"},
         record_bytes("in", "out", 0, 120),
         "Idle must be a number above 0; not saved: 1.5s; nothing saved"},
        {"Sampling 99, just below its rule",
         saved,
         {kKeep, kKeep, kKeep, "99"},
         1,
         {"Sampling must be from 100 to 3000: 99"},
         record_bytes("in", "out", 1500, 0),
         "Sampling must be from 100 to 3000; not saved: 99; nothing saved"},
        {"Sampling 3001, just above its rule",
         saved,
         {kKeep, kKeep, kKeep, "3001"},
         1,
         {"Sampling must be from 100 to 3000: 3001"},
         record_bytes("in", "out", 1500, 0),
         "Sampling must be from 100 to 3000; not saved: 3001; nothing saved"},
        {"half to even: 2.5 is 2, 3000.5 is 3000",
         saved,
         {kKeep, kKeep, "2.5", "3000.5"},
         0,
         {},
         record_bytes("in", "out", 2, 3000),
         ""},
        {"texts that are not numbers",
         saved,
         {kKeep, kKeep, "12x", "1,5"},
         1,
         {"Idle must be a number above 0: 12x", "Sampling must be from 100 to 3000: 1,5"},
         record_bytes("in", "out", 0, 0),
         "Idle must be a number above 0; not saved: 12x; also not saved: Sampling; nothing saved"},
        {"a number too wide for Sampling",
         saved,
         {kKeep, kKeep, kKeep, "40000"},
         1,
         {"Sampling must be from 100 to 3000: 40000"},
         record_bytes("in", "out", 1500, 0),
         "Sampling must be from 100 to 3000; not saved: 40000; nothing saved"},
        {"a missing folder",
         saved,
         {"nowhere", kKeep, kKeep, kKeep},
         1,
         {"Meas.txt folder must be an existing folder: nowhere"},
         record_bytes(nullptr, "out", 1500, 120),
         "Meas.txt folder must be an existing folder; not saved: nowhere; nothing saved"},
        // The window writes the fields it accepts; the command makes no Tovu.bin.
        {"no Tovu.bin and a field rejected",
         std::nullopt,
         {kKeep, kKeep, "0", kKeep},
         1,
         {"Idle must be a number above 0: 0"},
         record_bytes(here.c_str(), here.c_str(), 0, 120),
         "Idle must be a number above 0; not saved: 0; nothing saved"},
        {"every field rejected: the file is left as it was",
         saved,
         {"nowhere", "no/such", "0", "5000"},
         1,
         {"Meas.txt folder must be an existing folder: nowhere", "Meas.dat folder must be an existing folder: no/such",
          "Idle must be a number above 0: 0", "Sampling must be from 100 to 3000: 5000"},
         saved,
         "Meas.txt folder must be an existing folder; not saved: nowhere; also not saved: Meas.dat folder, Idle, "
         "Sampling; nothing saved"},
        // The empty text is tested as "/.", the root folder, as the window's Save PARM tests it.
        {"a folder never set is an empty box, saved as spaces",
         only_idle,
         {kKeep, "out", "10", "120"},
         0,
         {},
         record_bytes("", "out", 10, 120),
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start_from(row.before);
        const WindowSave window = window_save(row.typed);
        EXPECT_EQ(tovu_bin(), row.after);

        start_from(row.before);
        const ProgramRun run = run_program(kHeadless, arguments(row.typed));
        EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
        EXPECT_EQ(tovu_bin(), row.exit_code == 0 ? std::optional<std::string>(row.after) : row.before);

        // Each message the window shows, and its rule before it, as the terminal says them.
        ASSERT_EQ(window.messages.size(), row.rules.size());
        std::string expected_err;
        for (std::size_t i = 0; i < row.rules.size(); ++i) {
            std::string message = window.messages[i];
            for (std::size_t at; (at = message.find("\r\n")) != std::string::npos;) message.replace(at, 2, "\n  ");
            expected_err += "tovu-headless: " + row.rules[i] + "\n  " + message + "\n";
        }
        if (row.exit_code == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, "tovu-headless: " + window.status.text + "\n");
        } else {
            EXPECT_EQ(run.err, expected_err + "tovu-headless: " + row.status + "\n");
            EXPECT_EQ(run.out, "");
        }
    }
}

// --settings alone: the four settings as the window's boxes show them, one a line.
TEST_F(SettingsCommand, AloneItPrintsTheSettingsAsTheWindowShowsThem) {
    const std::string here = dir().string();
    const struct {
        const char* name;
        std::optional<std::string> before;
        int exit_code;
        std::string out;
        std::string err;
    } rows[] = {
        {"saved", record_bytes("in", "out", 1500, 120), 0,
         "Meas.txt folder: in\nMeas.dat folder: out\nIdle: 1500\nSampling: 120\n", ""},
        {"folders never set", record_bytes(nullptr, nullptr, 7, 0), 0,
         "Meas.txt folder: \nMeas.dat folder: \nIdle: 7\nSampling: 0\n", ""},
        {"no Tovu.bin: the window's defaults", std::nullopt, 0,
         "Meas.txt folder: " + here + "\nMeas.dat folder: " + here + "\nIdle: 1500\nSampling: 120\n",
         "tovu-headless: no Tovu.bin in " + here +
             " yet: these are the settings the window offers; tovu-headless --settings --meas-txt DIR --meas-dat DIR "
             "saves them\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start_from(row.before);
        const ProgramRun run = run_program(kHeadless, {"--settings"});
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(std::filesystem::exists("Tovu.bin"), row.before.has_value()) << "showing wrote Tovu.bin";
    }

    // Something named Tovu.bin that cannot be read: said, with the defaults, status 1.
    std::filesystem::create_directory("Tovu.bin");
    const ProgramRun unreadable = run_program(kHeadless, {"--settings"});
    EXPECT_EQ(unreadable.exit_code, 1);
    EXPECT_EQ(unreadable.err, "tovu-headless: " + tovu::load_parm().error.text + "\n");
    EXPECT_TRUE(unreadable.out.starts_with("Meas.txt folder: " + here + "\n")) << unreadable.out;
}

// One rule for a folder's name with control characters: the command saves it (it names an existing
// folder), the next start reads it without calling Tovu.bin damaged, and the terminal gets it
// written out, never raw.
TEST_F(SettingsCommand, AFolderWithControlCharactersIsSavedLoadedAndShownWrittenOut) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows allows no control character in a folder's name";
#endif
    const std::string folder = "in\tx\x1b[2J";
    std::filesystem::create_directory(folder);
    start_from(std::nullopt);
    const ProgramRun saved = run_program(kHeadless, {"--settings", "--meas-txt", folder, "--meas-dat", "out"});
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    EXPECT_EQ(read_file("Tovu.bin"), record_bytes(folder.c_str(), "out", 1500, 120));

    const ProgramRun shown = run_program(kHeadless, {"--settings"});
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_EQ(shown.out, "Meas.txt folder: in\\tx\\x1b[2J\nMeas.dat folder: out\nIdle: 1500\nSampling: 120\n");
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(tovu::load_parm().error, tovu::StatusText{});
}

}  // namespace
