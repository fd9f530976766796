#include "station.h"

#include "instance_lock.h"
#include "platform.h"
#include "transfer.h"

namespace tovu {

namespace {

// Takes the station's lock: 0, or the exit status of a refusal, said.
int take_lock(InstanceLock& lock, const StationWorld& world) {
    const std::string dir = current_directory_text();
    std::string why;
    if (lock.acquire(dir, "tovu-headless", why)) return 0;
    if (lock.held_elsewhere() || lock.error() == platform::kRefusedLink) {
        world.refuse(why);
        return kExitNothingTransferred;
    }
    const Refusal refusal = lock_refusal(world.context, lock.error(), dir, why);
    world.refuse(refusal.message);
    return refusal.status;
}

}  // namespace

int run_station(const CommandLine& command, const StationWorld& world) {
    Refusal refusal = enter_station(world.context, world.station);
    if (refusal.status == 0) refusal = check_settings_file(world.context);
    const LoadedParmResult settings = load_parm();
    if (refusal.status == 0) refusal = check_folders(world.context, settings.parm);
    if (refusal.status != 0) {
        world.refuse(refusal.message);
        return refusal.status;
    }
    // Settings to watch: the lock first. Without them the start below says what to do and ends.
    InstanceLock lock;
    if (meas_directory_set(settings.parm.PathMeas.text())) {
        if (const int status = take_lock(lock, world)) return status;
    }

    HeadlessWorld run_world;
    run_world.sleep_until = world.sleep_until;
    run_world.log = world.log;
    run_world.notifier = world.notifier;
    HeadlessRun run(run_options(command), {}, run_world);
    if (!run.start()) return kExitNotSet;
    if (!lock.held()) {  // Tovu.bin was saved since it was read above
        if (const int status = take_lock(lock, world)) return status;
    }
    return command.once ? run.once() : run.watch();
}

}  // namespace tovu
