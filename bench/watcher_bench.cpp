// The program's tick on an unchanged Meas.txt (the common case: no wait, no pass), made as the
// program makes it: the session's SamplingTick on a session started once with the real file-time source, against
// a plain stat() of the same path.
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <thread>

#include "bench_common.h"
#include "meas_record.h"
#include "parm_record.h"
#include "session.h"
#include "transfer.h"

namespace tovu::bench {

namespace {

struct WatcherState {
    ScratchDir dir;
    std::string meas_path;
    std::optional<Session> session;

    void tick() {
        if (session->handle(SamplingTick{}, dir.path()).status_changed) fail("a tick saw a change");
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
    parm.Idle = 10;  // the first tick's wait, slept through once
    const auto bytes = encode_parm(parm);
    state->dir.write(kParmFileName, std::string(bytes.begin(), bytes.end()));
    SessionOptions options;
    options.parm_file = join_path(state->dir.path(), kParmFileName);
    state->session.emplace(options);
    state->session->start();
    state->session->handle(RunStopPressed{}, state->dir.path());  // Run: ticks look at Meas.txt
    // The first tick acts on the file; its wait ends at once.
    state->session->handle(SamplingTick{}, state->dir.path());
    const std::optional<SteadyTime> settled = state->session->view().due.settle_over;
    if (!settled) fail("the first tick did not wait");
    std::this_thread::sleep_until(*settled);
    state->session->handle(SettleOver{}, state->dir.path());
    if (!state->session->view().last_file_time) fail(state->session->view().status.text.text);

    Suite suite;
    suite.sides = {{"tick", [state] { state->tick(); }}, {"stat", [state] { state->stat(); }}};
    suite.check = [state]() -> std::string {
        const auto before = state->session->view().last_file_time;
        const Effects effects = state->session->handle(SamplingTick{}, state->dir.path());
        const SessionView view = state->session->view();
        if (view.phase != Phase::Watching) return "a tick on an unchanged Meas.txt asked for a wait";
        if (effects.status_changed || !effects.log.empty())
            return "a tick on an unchanged Meas.txt said " + view.status.text.text;
        if (effects.running_changed || effects.readings_changed)
            return "a tick on an unchanged Meas.txt changed the run or the readings";
        if (view.last_file_time != before) return "a tick on an unchanged Meas.txt changed LastFileTime";
        return {};
    };
    return suite;
}

}  // namespace tovu::bench
