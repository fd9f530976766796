// Faults: what the pass, the watcher's tick and start-up say when files are broken or change
// under them, and what a pass leaves behind when Meas.dat cannot be written, down to a full file
// system, and what a full file system leaves of the history file (POSIX systems: a small tmpfs of
// the test's own; on Windows the injected write faults stand for it).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fault_files.h"
#include "history_file.h"
#include "meas_reader.h"
#include "parm_record.h"
#include "temp_dir_test.h"
#include "transfer.h"
#include "watcher.h"
#include "windows_api.h"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::FaultFiles;
using testing::native;
using testing::RecordingDisplay;
using testing::TempDirTest;
using testing::WriteFault;

// The names in `dir`, to see that nothing was left behind.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class Faults : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directory("in");
        fs::create_directory("out");
        write_file("in/Meas.txt", "2,1234567890,1.5,2.25\r\n");
        meas_dir = (dir() / "in").string();
        out_dir = (dir() / "out").string();
    }
    TransferResult pass(Files& files = disk_files()) { return transfer_meas(meas_dir, out_dir, display, ".", files); }

    std::string meas_dir;
    std::string out_dir;
    RecordingDisplay display;
};

// A Tovu.bin whose Meas.txt directory is `path_meas` (space-padded), the rest zero.
std::string tovu_bin(const std::string& path_meas) {
    std::string bytes(kParmRecordSize, '\0');
    bytes.replace(0, 256, path_meas + std::string(256 - path_meas.size(), ' '));
    return bytes;
}

// Why a directory named Meas.txt cannot be read, at either read: POSIX looks at it before opening
// it and finds it is no regular file, Windows refuses to open it.
#ifdef _WIN32
const std::string kDirectoryNotRead = platform::error_text(ERROR_ACCESS_DENIED);
#else
const std::string kDirectoryNotRead = "not a regular file";
#endif

TEST_F(Faults, MessagesSayWhatIsWrongAndWhere) {
    const std::string meas_txt = meas_dir + native("/Meas.txt");
    const auto tick_message = [](const ParmRecord& parm) {
        ChangeWatcher watcher(parm, stat_file_time);
        return watcher.check().status.text;
    };
    const auto with_nul = [&] {
        write_file("Tovu.bin", tovu_bin(std::string("/data/in\0xyz", 12)));
        return load_parm().parm;
    };
    const struct {
        const char* name;
        std::function<std::string()> message;
        std::vector<std::string> parts;   // each must be in the message
        std::vector<std::string> absent;  // none may be
    } rows[] = {
        {"a NUL inside the Meas.txt directory, at a pass",
         [&] { return transfer_meas(with_nul().PathMeas.text(), out_dir, display).status.text; },
         {"the directory holds a NUL character at byte 9", "/data/in\\0xyz" + native("/Meas.txt")},
         {"not set", "/data/inxyz"}},
        {"a NUL inside the Meas.txt directory, at a tick",
         [&] { return tick_message(with_nul()); },
         {"the directory holds a NUL character at byte 9", "/data/in\\0xyz" + native("/Meas.txt")},
         {"not set", "/data/inxyz"}},
        {"a directory never set, at a pass",
         [&] { return transfer_meas(std::string(256, '\0'), out_dir, display).status.text; },
         {kDirectoryNotSet},
         {"\\0"}},
        {"a directory never set, at a tick", [&] { return tick_message(ParmRecord{}); }, {kDirectoryNotSet}, {"\\0"}},
        {"Meas.txt turns into a directory between the two reads",
         [&] {
             FaultFiles files;
             files.before_read = [](int n, const std::string& path) {
                 if (n == 2 && fs::remove(path)) fs::create_directory(path);
             };
             return pass(files).status.text;
         },
         {"Cannot read Meas.txt (" + kDirectoryNotRead + "): " + meas_txt},
         {}},
        {"Meas.txt is a directory at the first read",
         [&] {
             fs::remove("in/Meas.txt");
             fs::create_directory("in/Meas.txt");
             return pass().status.text;
         },
         {"Cannot read Meas.txt (" + kDirectoryNotRead + "): " + meas_txt},
         {}},
#ifndef _WIN32  // symbolic links need a privilege on Windows

        {"Meas.txt is a symbolic-link loop, at a pass",
         [&] {
             fs::remove("in/Meas.txt");
             fs::create_symlink("Meas.txt", "in/Meas.txt");
             return pass().status.text;
         },
         {"Cannot read Meas.txt (Too many levels of symbolic links): " + meas_txt},
         {}},
        {"Meas.txt is a symbolic-link loop, at a tick",
         [&] {
             fs::remove("in/Meas.txt");
             fs::create_symlink("Meas.txt", "in/Meas.txt");
             ParmRecord parm;
             parm.PathMeas.assign(meas_dir);
             return tick_message(parm);
         },
         {"Cannot read the time of Meas.txt (Too many levels of symbolic links): " + meas_txt},
         {}},
        {"Tovu.bin is a symbolic link to itself",
         [&] {
             fs::create_symlink("Tovu.bin", "Tovu.bin");
             return load_parm().error.text;
         },
         {"Cannot read Tovu.bin (Too many levels of symbolic links); defaults offered: " +
          (dir() / "Tovu.bin").string()},
         {}},
        {"Tovu.bin is one of two links to each other",
         [&] {
             fs::create_symlink("Tovu.bin", "other.bin");
             fs::create_symlink("other.bin", "Tovu.bin");
             return load_parm().error.text;
         },
         {"Cannot read Tovu.bin (Too many levels of symbolic links); defaults offered: " +
          (dir() / "Tovu.bin").string()},
         {}},
#endif
        {"more than 1 MiB of blank lines before the reading",
         [&] {
             write_file("in/Meas.txt", std::string(kMaxBlankBytes + 1, '\n') + "2,1234567890,1.5,2.25\r\n");
             return pass().status.text;
         },
         {"More than 1048576 bytes of spaces and blank lines come before the count, field 1 of " + meas_txt},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same files.
        for (const char* name : {"Tovu.bin", "other.bin", "in/Meas.txt"}) fs::remove_all(name);
        write_file("in/Meas.txt", "2,1234567890,1.5,2.25\r\n");
        const std::string message = row.message();
        for (const auto& part : row.parts) EXPECT_NE(message.find(part), std::string::npos) << message;
        for (const auto& part : row.absent) EXPECT_EQ(message.find(part), std::string::npos) << message;
        EXPECT_FALSE(fs::exists("out/Meas.dat"));
    }
}

// The pass's one table of write faults: the message, and Meas.dat as it was.
TEST_F(Faults, FailedWritesLeaveMeasDatAsTheyFoundIt) {
    const std::string previous = bytes_of({3, 42, {1, 2, 3, 0}}) + "tail";
    const struct {
        WriteFault fault;
        bool existed;  // whether Meas.dat was there before the pass
        std::string reason;
    } rows[] = {
        {WriteFault::OpenFails, false, "No space left on device"},
        {WriteFault::OpenFails, false, "Permission denied"},
        {WriteFault::WriteFails, false, "No space left on device"},
        {WriteFault::ShortWrite, false, "only 10 of 22 bytes were written"},
        {WriteFault::CloseFails, false, "Input/output error"},
        {WriteFault::OpenFails, true, "Permission denied"},
        {WriteFault::WriteFails, true, "No space left on device"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("fault " + std::to_string(static_cast<int>(row.fault)) +
                     (row.existed ? " over an old Meas.dat" : " with no Meas.dat"));
        fs::remove("out/Meas.dat");
        if (row.existed) write_file("out/Meas.dat", previous);
        const auto names_before = names_in("out");
        FaultFiles files;
        files.write_fault = row.fault;
        if (row.fault != WriteFault::ShortWrite) files.reason = row.reason;
        const auto result = pass(files);
        EXPECT_EQ(result.error, TransferError::MeasDatNotWritten);
        EXPECT_EQ(result.status,
                  StatusText::of("Cannot write Meas.dat (" + row.reason + "): ", out_dir + native("/Meas.dat")));
        EXPECT_EQ(names_in("out"), names_before);
        if (row.existed) {
            EXPECT_EQ(read_file("out/Meas.dat"), previous);
        }
        EXPECT_EQ(files.closed, 0);  // a record that failed is given up, never closed as written
    }
    // Without a fault the same stand-in writes the record.
    FaultFiles files;
    ASSERT_TRUE(pass(files).ok());
    EXPECT_EQ(read_file("out/Meas.dat"), bytes_of({2, 1234567890, {1.5f, 2.25f, 0, 0}}) + "tail");
}

#ifndef _WIN32

// A tmpfs of a few pages and inodes mounted on `at` in a mount namespace of this process's own,
// so that it goes with the process whatever happens. Needs root; why_not says what failed.
class SmallTmpfs {
public:
    SmallTmpfs(const fs::path& at, const char* options) : at_(at) {
        static const std::string unshared = [] {
            if (::geteuid() != 0) return std::string("not running as root");
            if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return std::string("making / private: ") + std::strerror(errno);
            }
            return std::string();
        }();
        why_not = unshared;
        if (why_not.empty() && ::mount("tovu-test", at.c_str(), "tmpfs", 0, options) != 0) {
            why_not = std::string("mounting a tmpfs: ") + std::strerror(errno);
        }
        mounted_ = why_not.empty();
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    std::string why_not;

private:
    fs::path at_;
    bool mounted_ = false;
};

// Writes `filler` until the file system says it is full; the errno that stopped it.
int fill_blocks(const fs::path& filler) {
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    if (!f) return errno;
    const std::string page(4096, 'f');
    int err = 0;
    while (err == 0) {
        if (std::fwrite(page.data(), 1, page.size(), f) != page.size() || std::fflush(f) != 0) err = errno;
    }
    std::fclose(f);
    return err;
}

// Makes empty files until no inode is left; the errno that stopped it.
int fill_inodes(const fs::path& dir) {
    for (int i = 0;; ++i) {
        std::FILE* f = std::fopen((dir / ("i" + std::to_string(i))).c_str(), "wb");
        if (!f) return errno;
        std::fclose(f);
    }
}

TEST_F(Faults, FullFileSystem) {
    const std::string previous = bytes_of({3, 42, {1, 2, 3, 0}});
    const struct {
        const char* name;
        bool fill_blocks;
        bool existed;  // Meas.dat was written before the file system filled up
        bool ok;
    } rows[] = {
        {"no free block and no Meas.dat yet", true, false, false},
        {"no free inode and no Meas.dat yet", false, false, false},
        {"no free block, Meas.dat rewritten in place", true, true, true},
        {"no free inode, Meas.dat rewritten in place", false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directory("full");
        const SmallTmpfs tmpfs(dir() / "full", "size=16k,nr_inodes=16,mode=0755");
        if (!tmpfs.why_not.empty()) GTEST_SKIP() << "needs a small tmpfs of its own: " << tmpfs.why_not;
        if (row.existed) write_file("full/Meas.dat", previous);
        ASSERT_EQ(row.fill_blocks ? fill_blocks("full/filler") : fill_inodes("full"), ENOSPC);
        const auto names_before = names_in("full");

        const auto result = transfer_meas(meas_dir, (dir() / "full").string(), display);
        EXPECT_EQ(result.ok(), row.ok) << result.status;
        EXPECT_EQ(names_in("full"), names_before);
        if (row.ok) {
            EXPECT_EQ(read_file("full/Meas.dat"), bytes_of({2, 1234567890, {1.5f, 2.25f, 0, 0}}));
        } else {
            EXPECT_EQ(result.status, StatusText::of("Cannot write Meas.dat (No space left on device): ",
                                                    (dir() / "full/Meas.dat").string()));
        }
    }
}

// The history file on a full file system: of a line that does not fit, what the file system took
// stays (nothing is cut from a history file; the next append ends it); one that fits in the
// file's last block is written.
TEST_F(Faults, FullFileSystemAndTheHistoryFile) {
    const Reading reading{std::chrono::system_clock::from_time_t(1'773'585'547), {2, 1234567890, {1.5f, 2.25f, 0, 0}}};
    const std::string line = format_history_line(reading);
    // Lines that are no readings fill the first 4 KiB block up to `room` bytes before its end.
    const auto ending_before_block_end = [](std::size_t room) {
        std::string bytes(kHistoryHeader);
        while (bytes.size() + 2 * 80 < 4096 - room) bytes += std::string(78, 'x') + "\r\n";
        return bytes + std::string(4096 - room - bytes.size() - 2, 'y') + "\r\n";
    };
    const struct {
        const char* name;
        bool fill_blocks;
        std::optional<std::string> before;  // nullopt: no history file yet
        std::string reason;                 // empty: written
        std::optional<std::string> after;   // nullopt: no file
    } rows[] = {
        {"no free inode and no history file", false, std::nullopt, "No space left on device", std::nullopt},
        {"no free block and a new history file", true, std::nullopt, "No space left on device", ""},
        {"no free block, the line would run into a new block", true, ending_before_block_end(20),
         "No space left on device", ending_before_block_end(20) + line.substr(0, 20)},
        {"no free block, the line fits in the last block", true, ending_before_block_end(line.size() + 1), "",
         ending_before_block_end(line.size() + 1) + line},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directory("full");
        const SmallTmpfs tmpfs(dir() / "full", "size=16k,nr_inodes=16,mode=0755");
        if (!tmpfs.why_not.empty()) GTEST_SKIP() << "needs a small tmpfs of its own: " << tmpfs.why_not;
        const fs::path file = dir() / "full/history.csv";
        if (row.before) write_file(file, *row.before);
        ASSERT_EQ(row.fill_blocks ? fill_blocks("full/filler") : fill_inodes("full"), ENOSPC);

        EXPECT_EQ(append_history(file.string(), reading).error, row.reason);
        ASSERT_EQ(fs::exists(file), row.after.has_value());
        if (row.after) {
            EXPECT_EQ(read_file(file), *row.after);
        }
    }
}

#endif  // _WIN32

}  // namespace
}  // namespace tovu
