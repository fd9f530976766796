// The window's tick on an unchanged Meas.txt (the common case: no wait, no pass), made as the window
// makes it: ChangeWatcher::check on a watcher built once with the real file-time source, against a
// plain stat() of the same path.
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "bench_common.h"
#include "parm_record.h"
#include "transfer.h"
#include "watcher.h"

namespace tovu::bench {

namespace {

struct WatcherState {
    ScratchDir dir;
    std::string meas_path;
    std::optional<ChangeWatcher> watcher;
    std::optional<FileTime> LastFileTime;
    long waits = 0;

    void tick() {
        if (watcher->check(LastFileTime).outcome != TickOutcome::Unchanged) fail("a tick saw a change");
    }
    void stat() {
        struct stat st {};
        if (::stat(meas_path.c_str(), &st) != 0) fail("cannot stat " + meas_path);
    }
};

}  // namespace

Suite watcher_suite() {
    auto state = std::make_shared<WatcherState>();
    state->dir.write(kMeasTxtName, "4,1234567890,12.5,0.75,101.25,-2.5\r\n");
    state->meas_path = join_path(state->dir.path(), kMeasTxtName);
    ParmRecord parm;
    parm.PathMeas.assign(state->dir.path());
    parm.Idle = 1500;
    WatcherState* s = state.get();
    state->watcher.emplace(parm, stat_file_time, [s](std::chrono::milliseconds) { ++s->waits; });
    const auto now = stat_file_time(state->meas_path);
    if (!now.time) fail(now.error.text);
    state->LastFileTime = now.time;

    Suite suite;
    suite.sides = {{"tick", [state] { state->tick(); }}, {"stat", [state] { state->stat(); }}};
    suite.check = [state]() -> std::string {
        if (state->watcher->meas_path() != state->meas_path)
            return "the watcher looks at " + state->watcher->meas_path();
        const auto before = state->LastFileTime;
        const auto checked = state->watcher->check(state->LastFileTime);
        if (checked.outcome != TickOutcome::Unchanged)
            return "a tick on an unchanged Meas.txt did not leave it alone: " + checked.status.text;
        if (!checked.status.empty()) return "a tick on an unchanged Meas.txt said " + checked.status.text;
        if (checked.settle.count() != 0 || state->waits != 0) return "a tick on an unchanged Meas.txt asked for a wait";
        if (state->LastFileTime != before) return "a tick on an unchanged Meas.txt changed LastFileTime";
        return {};
    };
    return suite;
}

}  // namespace tovu::bench
