/*
 * Checks at a station's start whether its folders and settings file can be reached, and turns a
 * failure into a Refusal whose status 0 means go on. run_station calls enter_station first, since
 * the settings file is then opened by a relative name, and check_folders last, since it needs the
 * loaded settings. Folder and lock errors go through fence_of before plain rights are considered:
 * a hidden home folder also answers EACCES, and advice about rights would not open it. access_text
 * and fence_text word the remedy from the ServiceContext.
 */
#include "service_start.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform.h"
#include "printable_text.h"
#include "transfer.h"

#ifndef _WIN32
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovu {

namespace {

// The unit is empty when the cgroup text named no service, so the sentence has to read well
// without a name.
std::string unit_name(const ServiceContext& context) {
    return context.unit.empty() ? std::string("the service's unit") : "the unit " + context.unit;
}

// UNIT is a placeholder for the reader to replace when the unit is not known.
std::string edit_command(const ServiceContext& context) {
    return "systemctl edit " + (context.unit.empty() ? std::string("UNIT") : context.unit);
}

// "Cannot write Meas.dat (Read-only file system): " and what opens it.
std::string refused(const std::string& lead, unsigned long error) {
    return lead + " (" + platform::error_text(error) + ")";
}

// A match must end at a separator or at the path's end: "/home" and "/home/lab" count, "/homework"
// does not. On Windows the one caller's branch is compiled out, hence maybe_unused.
[[maybe_unused]] bool under_home(const std::string& path) {
    for (const std::string_view top : {"/home", "/root", "/run/user"})
        if (path == top || (path.starts_with(top) && path.size() > top.size() && path[top.size()] == '/')) return true;
    return false;
}

// Compares the beginning only, so it expects a path that under_home has accepted:
// "/run/user/1000/x" gives "/run/user".
std::string home_top(const std::string& path) {
    for (const std::string_view top : {"/run/user", "/home", "/root"})
        if (path.starts_with(top)) return std::string(top);
    return {};
}

// What a folder of the settings needs, checked as the service sees it: `lead` names it.
Refusal check_folder(const ServiceContext& context, const std::string& dir, Need need, const std::string& lead) {
#ifndef _WIN32
    // X_OK goes with both needs, because without search permission on a folder the files in it
    // cannot be opened, whatever its read or write bits say.
    const int mode = need == Need::Write ? (W_OK | X_OK) : (R_OK | X_OK);
    if (::access(dir.c_str(), mode) == 0) return {};
    // Kept before fence_of runs, whose stat() can overwrite errno.
    const unsigned long error = static_cast<unsigned long>(errno);
    const Fence fence = fence_of(context, error, dir);
    if (fence != Fence::None)
        return {kExitFenced,
                refused(lead, error) + ": " + printable_text(dir) + "; " + fence_text(context, fence, need, dir)};
    if (error == EACCES || error == EPERM)
        return {kExitNoAccess, refused(lead, error) + ": " + access_text(context, need, dir)};
#else
    (void)context, (void)dir, (void)need, (void)lead;
#endif
    return {};  // missing, or not set yet: the passes say so at every tick
}

}  // namespace

// Walks each path from its end towards the root, so the innermost service wins:
// "0::/system.slice/tovu.service/sub" tries "sub" first, then returns "tovu.service".
std::string unit_of_cgroup(std::string_view cgroup) {
    std::string unit;
    std::istringstream lines{std::string(cgroup)};
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.rfind(':');
        if (colon == std::string::npos) continue;
        std::string_view path = std::string_view(line).substr(colon + 1);
        while (!path.empty()) {
            const std::size_t slash = path.rfind('/');
            const std::string_view part = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
            if (part.ends_with(".service")) return std::string(part);
            // A part without a slash is the last one left; without this break the loop would try
            // it forever.
            if (slash == std::string_view::npos) break;
            path = path.substr(0, slash);
        }
    }
    return unit;
}

ServiceContext service_context() {
    ServiceContext context;
    // A variable that is set but empty does not count.
    for (const char* name : {"INVOCATION_ID", "NOTIFY_SOCKET"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') context.under_service = true;
    }
#ifndef _WIN32
    if (context.under_service) {
        std::ifstream file("/proc/self/cgroup");
        std::ostringstream text;
        text << file.rdbuf();
        context.unit = unit_of_cgroup(text.str());
    }
#endif
    return context;
}

std::string access_text(const ServiceContext& context, Need need, const std::string& path) {
    // serve_station fills in the service's account; elsewhere the name is looked up only now, when
    // a message needs it.
    const std::string user = context.user.empty() ? platform::user_name() : context.user;
    return std::string(context.under_service ? "the service's user " : "the user ") + printable_text(user) + " needs " +
           (need == Need::Write ? "write" : "read") + " access to " + printable_text(path);
}

std::string fence_text(const ServiceContext& context, Fence fence, Need need, const std::string& dir) {
    const std::string unit = unit_name(context);
    const std::string path = printable_text(dir);
    switch (fence) {
    case Fence::ReadOnly:
        return unit + " keeps it read-only (ProtectSystem=strict); the drop-in line ReadWritePaths=" + path +
               " opens it (" + edit_command(context) + ")";
    case Fence::HiddenHome:
        // A write below the home folders needs both lines: read-only shows them, ReadWritePaths= opens
        // the one folder (the station's own folder is the unit's ReadWritePaths= already).
        return unit + " hides " + home_top(dir) + " (ProtectHome=yes); " +
               (need == Need::Write ? "the drop-in lines ProtectHome=read-only and ReadWritePaths=" + path + " open it"
                                    : std::string("the drop-in line ProtectHome=read-only opens it")) +
               " (" + edit_command(context) + ")";
    case Fence::None:
        break;
    }
    return {};
}

// The order matters: EROFS under a service is taken as the read-only fence wherever the path lies,
// and only the other errors are looked at for a hidden home.
Fence fence_of(const ServiceContext& context, unsigned long error, const std::string& path) {
#ifndef _WIN32
    if (!context.under_service) return Fence::None;
    if (error == EROFS) return Fence::ReadOnly;
    // ENOENT counts too: a user whom mode 000 does not stop, such as root, finds the hidden folder
    // empty rather than closed.
    if ((error == EACCES || error == ENOENT) && under_home(path)) {
        struct stat top {};
        // The mask drops the file type bits. Mode 000 on the top folder is what tells the fence
        // from ordinary missing rights, where the top folder keeps some permission bits.
        if (::stat(home_top(path).c_str(), &top) == 0 && (top.st_mode & 07777) == 0) return Fence::HiddenHome;
    }
#else
    (void)context, (void)error, (void)path;
#endif
    return Fence::None;
}

Refusal enter_station(const ServiceContext& context, const std::string& station) {
    // The comparison is by text; another spelling of the current directory only leads to a change
    // of directory that was not needed.
    if (station.empty() || current_directory_text() == station) return {};
    platform::ErrorCode error = 0;
    if (platform::change_directory(station, error)) return {};
    const std::string lead = refused("The station's folder cannot be entered", error) + ": ";
    // The station's folder is in the unit's ReadWritePaths=: only the home folders' fence is left.
    const Fence fence = fence_of(context, error, station);
    if (fence != Fence::None)
        return {kExitFenced, lead + printable_text(station) + "; " + fence_text(context, fence, Need::Read, station)};
    // Write access is named, though entering needs less, because the lock file is made in this
    // folder next.
    if (platform::is_access_denied(error)) return {kExitNoAccess, lead + access_text(context, Need::Write, station)};
    // Other causes, such as a folder that is missing, share the status that the unit retries.
    return {kExitNoAccess, lead + printable_text(station)};
}

Refusal check_settings_file(const ServiceContext& context, const std::string& file) {
    platform::File settings;
    if (settings.open_read(file)) return {};
    const unsigned long error = settings.error();
    if (platform::is_access_denied(error)) {
        // `file` may be relative, so the message joins it to the current directory to name the
        // whole path.
        const std::string path = join_path(current_directory_text(), file);
        return {kExitNoAccess, refused("Cannot read Tovu.bin", error) + ": " + access_text(context, Need::Read, path)};
    }
    return {};  // missing or damaged: the start says so, with what to do
}

Refusal check_folders(const ServiceContext& context, const ParmRecord& parm) {
    if (!context.under_service) return {};
    const std::string meas = parm.PathMeas.text();
    if (meas_directory_set(meas)) {
        const Refusal refusal = check_folder(context, meas, Need::Read, "Cannot read the Meas.txt folder");
        // The first refusal ends the check, so a start reports one folder at a time, Meas.txt
        // before Meas.dat.
        if (refusal.status != 0) return refusal;
    }
    const std::string dat = parm.PathDat.text();
    if (directory_set(dat)) return check_folder(context, dat, Need::Write, "Cannot write Meas.dat");
    return {};
}

Refusal lock_refusal(const ServiceContext& context, unsigned long error, const std::string& dir,
                     const std::string& why) {
    const Fence fence = fence_of(context, error, dir);
    if (fence != Fence::None) return {kExitFenced, why + "; " + fence_text(context, fence, Need::Write, dir)};
    if (platform::is_access_denied(error)) return {kExitNoAccess, why + ": " + access_text(context, Need::Write, dir)};
    // The status is never 0 here, even for an error that is neither fence nor rights: take_lock
    // returns it, and its caller reads 0 as the lock taken.
    return {kExitNoAccess, why};
}

}  // namespace tovu
