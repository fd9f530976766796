// What tovu-headless says when a start is refused: the unit it runs in (from /proc/self/cgroup's
// text), the access a user lacks, the unit's fence and the drop-in line that opens it; and the
// settings file and the station's folder refused as they are on the disk, each with its exit status.
#include "service_start.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "temp_dir_test.h"

namespace tovu {
namespace {

TEST(ServiceStart, UnitOfCgroup) {
    const struct {
        const char* name;
        const char* cgroup;
        const char* unit;
    } rows[] = {
        {"an instance, unified hierarchy",
         "0::/system.slice/system-tovu\\x2dheadless.slice/tovu-headless@srv-lab-station1.service\n",
         "tovu-headless@srv-lab-station1.service"},
        {"hybrid: the systemd line among others", "12:cpu:/\n1:name=systemd:/system.slice/tovu-headless@x.service\n",
         "tovu-headless@x.service"},
        {"a deeper part of its own below the service", "0::/system.slice/a.service/payload\n", "a.service"},
        {"a terminal's session scope", "0::/user.slice/user-1000.slice/session-3.scope\n", ""},
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(unit_of_cgroup(row.cgroup), row.unit);
    }
}

TEST(ServiceStart, TextsNameTheUserTheFenceAndTheLineThatOpensIt) {
    const ServiceContext service{true, "tovu", "tovu-headless@x.service"};
    const ServiceContext console{false, "lab", ""};
    const ServiceContext no_unit{true, "tovu", ""};
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } rows[] = {
        {"the service's user", access_text(service, Need::Write, "/srv/lab/station1"),
         "the service's user tovu needs write access to /srv/lab/station1"},
        {"a user at a terminal", access_text(console, Need::Read, "/srv/lab/station1/Tovu.bin"),
         "the user lab needs read access to /srv/lab/station1/Tovu.bin"},
        {"read-only outside ReadWritePaths=", fence_text(service, Fence::ReadOnly, Need::Write, "/srv/gateway/s2"),
         "the unit tovu-headless@x.service keeps it read-only (ProtectSystem=strict); the drop-in line "
         "ReadWritePaths=/srv/gateway/s2 opens it (systemctl edit tovu-headless@x.service)"},
        {"a home folder to read", fence_text(service, Fence::HiddenHome, Need::Read, "/home/lab/in"),
         "the unit tovu-headless@x.service hides /home (ProtectHome=yes); the drop-in line ProtectHome=read-only "
         "opens it (systemctl edit tovu-headless@x.service)"},
        {"a home folder to write", fence_text(service, Fence::HiddenHome, Need::Write, "/root/out"),
         "the unit tovu-headless@x.service hides /root (ProtectHome=yes); the drop-in lines ProtectHome=read-only "
         "and ReadWritePaths=/root/out open it (systemctl edit tovu-headless@x.service)"},
        {"the unit unknown", fence_text(no_unit, Fence::ReadOnly, Need::Write, "/srv/out"),
         "the service's unit keeps it read-only (ProtectSystem=strict); the drop-in line ReadWritePaths=/srv/out "
         "opens it (systemctl edit UNIT)"},
        {"a control character in a path", access_text(service, Need::Write, "/srv/a\nb"),
         "the service's user tovu needs write access to /srv/a\\nb"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.text, row.expected);
    }
}

// A fence is named only under a service manager and only for what one makes: a read-only file
// system, or a home folder whose top the manager made inaccessible (not a home folder that merely
// denies this user).
TEST(ServiceStart, FenceOfAFailure) {
    const ServiceContext service{true, "tovu", "u.service"};
    const ServiceContext console{false, "tovu", ""};
    const struct {
        const char* name;
        const ServiceContext& context;
        unsigned long error;
        const char* path;
        Fence fence;
    } rows[] = {
        {"read-only under a service", service, EROFS, "/srv/out", Fence::ReadOnly},
        {"read-only at a terminal", console, EROFS, "/srv/out", Fence::None},
        {"denied outside the home folders", service, EACCES, "/srv/out", Fence::None},
        {"missing outside the home folders", service, ENOENT, "/srv/out", Fence::None},
        {"/home as this system has it (not mode 000)", service, EACCES, "/home/lab/in", Fence::None},
        {"a name that only begins like /home", service, EACCES, "/homework/in", Fence::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fence_of(row.context, row.error, row.path), row.fence);
    }
}

class ServiceStartOnDisk : public testing::TempDirTest {};

// The station's folder ($TOVU_STATION, --station) entered, or refused with status 3 (tried again:
// the folder may come, a share may be mounted); none given, nothing to enter.
TEST_F(ServiceStartOnDisk, StationFolder) {
    const ServiceContext context{true, "tovu", "u.service"};
    const std::string here = dir().string();
    std::filesystem::create_directories(dir() / "station");

    EXPECT_EQ(enter_station(context, here + "/station").status, 0);
    EXPECT_EQ(current_directory_text(), here + "/station");
    ::chdir(here.c_str());

    const Refusal missing = enter_station(context, here + "/gone");
    EXPECT_EQ(missing.status, kExitNoAccess);
    EXPECT_EQ(missing.message, "The station's folder cannot be entered (No such file or directory): " + here + "/gone");
    EXPECT_EQ(current_directory_text(), here);
    EXPECT_EQ(enter_station(context, "").status, 0);
    EXPECT_EQ(current_directory_text(), here);
}

// Tovu.bin that cannot be read: status 3 with the user and the access it needs. Root reads every
// file: the unreadable one is checked only as another user.
TEST_F(ServiceStartOnDisk, SettingsFile) {
    const ServiceContext context{true, "tovu", "u.service"};
    const std::string here = dir().string();
    EXPECT_EQ(check_settings_file(context).status, 0) << "a missing Tovu.bin is the start's to report";
    write_file("Tovu.bin", std::string(774, '\0'));
    EXPECT_EQ(check_settings_file(context).status, 0);
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000: the unreadable Tovu.bin needs another user";
    ::chmod("Tovu.bin", 0);
    const Refusal unreadable = check_settings_file(context);
    EXPECT_EQ(unreadable.status, kExitNoAccess);
    EXPECT_EQ(
        unreadable.message,
        "Cannot read Tovu.bin (Permission denied): the service's user tovu needs read access to " + here + "/Tovu.bin");
}

}  // namespace
}  // namespace tovu
