// The status log on its own: what each message logs and whether it is new.
#include "status_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;

// The log's rule on its own: what each message logs and whether it is new.
TEST(StatusLogRule, LogsWhatIsNewAndWhenARepeatedFailureEnds) {
    const SteadyTime t0{};
    const Moment w0{1'780'000'000s};
    const StatusText missing = StatusText::of("Meas.txt not found: ", "/in/Meas.txt");
    const StatusText sent = StatusText::of("Reading transferred to ", "/out/Meas.dat");
    const struct {
        StatusText text;
        StatusKind kind;
        std::chrono::seconds at;
        std::vector<std::string> log;
        bool is_new;
    } steps[] = {
        {sent, StatusKind::News, 0s, {sent.text}, true},
        {sent, StatusKind::News, 2s, {sent.text}, false},  // news is logged each time, but not new
        {missing, StatusKind::Failure, 4s, {missing.text}, true},
        {missing, StatusKind::Failure, 6s, {}, false},  // the same failure again: nothing
        {missing, StatusKind::Failure, 125s, {}, false},
        {sent, StatusKind::News, 127s, {"Ended after 2 min 3 s: " + missing.text, sent.text}, true},
        {missing, StatusKind::Failure, 130s, {missing.text}, true},
        {sent, StatusKind::News, 132s, {sent.text}, true},  // a failure that did not come again ends silently
    };
    StatusLog log;
    int number = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++number));
        const StatusLog::Entry entry = log.add(step.text, step.kind, w0 + step.at, t0 + step.at);
        std::vector<std::string> texts;
        for (const LogLine& line : entry.log) texts.push_back(line.text.text);
        EXPECT_EQ(texts, step.log);
        EXPECT_EQ(entry.is_new, step.is_new);
    }
}

}  // namespace
}  // namespace tovu
