// The program's tick on an unchanged Meas.txt (the common case: no wait, no pass), made as the
// program makes it: Session::tick on a session started once with the real file-time source, against
// a plain stat() of the same path.
#include <memory>
#include <optional>
#include <sys/stat.h>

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
        if (session->tick(dir.path()).status_changed) fail("a tick saw a change");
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
    const auto bytes = encode_parm(parm);
    state->dir.write(kParmFileName, std::string(bytes.begin(), bytes.end()));
    SessionOptions options;
    options.parm_file = join_path(state->dir.path(), kParmFileName);
    state->session.emplace(options);
    state->session->start();
    state->session->run_stop(state->dir.path());  // Run: ticks look at Meas.txt
    // The first tick acts on the file; its wait ends at once.
    if (state->session->tick(state->dir.path()).settle_timer != SettleTimer::Start) fail("the first tick did not wait");
    state->session->settle_over(state->dir.path());
    struct stat dat {};
    const std::string dat_path = join_path(state->dir.path(), kMeasDatName);
    if (::stat(dat_path.c_str(), &dat) != 0 || dat.st_size != static_cast<off_t>(kMeasRecordSize))
        fail("the first pass did not write Meas.dat: " + state->session->view().status.text.text);

    Suite suite;
    suite.sides = {{"tick", [state] { state->tick(); }}, {"stat", [state] { state->stat(); }}};
    suite.check = [state]() -> std::string {
        const Effects effects = state->session->tick(state->dir.path());
        if (effects.settle_timer != SettleTimer::Leave) return "a tick on an unchanged Meas.txt asked for a wait";
        if (effects.status_changed || !effects.log.empty())
            return "a tick on an unchanged Meas.txt said " + state->session->view().status.text.text;
        if (effects.running_changed || effects.readings_changed)
            return "a tick on an unchanged Meas.txt changed the run or the readings";
        return {};
    };
    return suite;
}

}  // namespace tovu::bench
