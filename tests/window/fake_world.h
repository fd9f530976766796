// The outside world as the window sees it through its seams, for the window's tests: a clock the
// test sets (the steady clock moves with it), a modification time of Meas.txt the test sets (empty: it cannot be read),
// and the Save PARM messages kept instead of shown. Everything asked is recorded. Nothing really waits: a settle wait
// the window starts ends when the test says so (settle, or tick for a whole tick).
#pragma once

#include <QTimer>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "frm_tovu.h"

namespace tovu::testing {

struct FakeWorld {
    std::chrono::system_clock::time_point now;
    std::optional<FileTime> file_time;  // empty: Meas.txt's time cannot be read
    std::vector<std::string> time_lookups;
    std::vector<std::chrono::milliseconds> waits;  // the settle waits ended by settle()
    std::vector<std::string> messages;

    WindowSeams seams() {
        WindowSeams s;
        s.now = [this] { return now; };
        s.steady = [this] { return SteadyTime{} + now.time_since_epoch(); };  // moves as the test's clock
        s.file_time = [this](const std::string& path) {
            time_lookups.push_back(path);
            FileTimeReading reading;
            if (file_time)
                reading.time = file_time;
            else
                reading.error = StatusText::of("Meas.txt not found: ", path);
            return reading;
        };
        s.report = [this](QWidget*, const std::string& message) { messages.push_back(message); };
        return s;
    }

    // Ends the settle wait under way, if any, as its timer would once its time has passed: the
    // tick's pass runs.
    void settle(frmTovu& w) {
        if (!w.tmrSettle->isActive()) return;
        const std::chrono::milliseconds wait(w.tmrSettle->interval());
        waits.push_back(wait);
        now += wait;
        w.tmrSettle->stop();
        w.tmrSettle_Timer();
    }
    // A whole watcher's tick: the tick, and its settle wait ended at once.
    void tick(frmTovu& w) {
        w.tmrSampling_Timer();
        settle(w);
    }
};

}  // namespace tovu::testing
