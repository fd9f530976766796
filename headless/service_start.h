// What tovu-headless checks before it takes a station: that it can enter the station's folder
// ($TOVU_STATION, which the unit sets), read Tovu.bin, and, under a service manager, reach the
// Meas.txt and Meas.dat folders the settings name. A refusal says what failed and what opens it:
// the user that needs an access ("the service's user tovu needs write access to /srv/lab/station1"),
// or the unit's fence that keeps a folder out and the drop-in line that lets it in
// ("ReadWritePaths=/srv/gateway/station1", "ProtectHome=read-only"). A want of rights gets its own
// exit status, which the unit retries, so a station comes up by itself once the access is given;
// a fence gets another, which it does not (only a drop-in changes a fence).
#pragma once

#include <string>
#include <string_view>

#include "parm_record.h"

namespace tovu {

// The exit statuses of a refused start, beside those of runner.h.
inline constexpr int kExitNoAccess = 3;  // a folder or file of the station cannot be reached for now
inline constexpr int kExitFenced = 4;    // the unit's fence keeps a folder of the station out

// Who runs and how: under a service manager ($INVOCATION_ID or $NOTIFY_SOCKET), in which unit
// (from /proc/self/cgroup), and as which user.
struct ServiceContext {
    bool under_service = false;
    std::string user;  // empty: the user this process runs as, looked up when a message names it
    std::string unit;  // "tovu-headless@srv-lab-station1.service"; empty when unknown
};
ServiceContext service_context();

// The unit a process runs in, from the text of its /proc/self/cgroup: the last part of its path
// that ends in ".service"; empty when none does.
std::string unit_of_cgroup(std::string_view cgroup);

enum class Need { Read, Write };
// What keeps a path out: nothing known, the unit's read-only file system (ProtectSystem=strict
// outside ReadWritePaths=), or the home folders hidden (ProtectHome=yes).
enum class Fence { None, ReadOnly, HiddenHome };

// "the service's user tovu needs write access to /srv/lab/station1" (outside a service: "the user
// NAME needs ...").
std::string access_text(const ServiceContext& context, Need need, const std::string& path);
// "the unit U keeps /x read-only (ProtectSystem=strict): the drop-in line ReadWritePaths=/x opens
// it (systemctl edit U)", and the same for a home folder under ProtectHome=yes.
std::string fence_text(const ServiceContext& context, Fence fence, Need need, const std::string& dir);

// Which fence refused `path` with the system's `error`: ReadOnly for a read-only file system under
// a service manager, HiddenHome for a path under /home, /root or /run/user whose top folder the
// service manager made inaccessible (mode 000); else None.
Fence fence_of(const ServiceContext& context, unsigned long error, const std::string& path);

// A refused start: its exit status (0: none) and its message, one printable line.
struct Refusal {
    int status = 0;
    std::string message;
};

// Enters the station's folder `station` (the unit's $TOVU_STATION, a Windows service's --station)
// when it is given and is not the current directory already (the unit's WorkingDirectory= may have
// failed for the fence or the rights).
Refusal enter_station(const ServiceContext& context, const std::string& station);
// Tovu.bin, when there is one, can be read.
Refusal check_settings_file(const ServiceContext& context, const std::string& file = kParmFileName);
// Under a service manager: the Meas.txt folder can be read and the Meas.dat folder written, or
// what fences them out. Outside one, and for folders that are not set, nothing is checked.
Refusal check_folders(const ServiceContext& context, const ParmRecord& parm);
// The lock file could not be made or locked (`error`, not another Tovu holding it): `why` with the
// access or the fence that would let it be made.
Refusal lock_refusal(const ServiceContext& context, unsigned long error, const std::string& dir,
                     const std::string& why);

}  // namespace tovu
