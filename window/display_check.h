// Whether the program has a display to open its window on, checked before Qt is started so that
// a missing one ends with a plain hint and exit code 1 instead of Qt's abort.
#pragma once

#include <QtGlobal>

#include <functional>
#include <string>

namespace tovu {

using EnvLookup = std::function<const char*(const char* name)>;

// Empty when a display may be there (or the platform is chosen with QT_QPA_PLATFORM, or this is
// not Linux); otherwise the hint to print: why, and how to get a display for `program` (argv[0]).
std::string missing_display_message(const EnvLookup& env, const std::string& program);

// While it lives, a display that Qt cannot open (QApplication's constructor gives up) prints
// Qt's own message and the hint, and ends the program with code 1. done() ends the watch early.
class DisplayFailureHint {
public:
    explicit DisplayFailureHint(const std::string& program);
    ~DisplayFailureHint();
    DisplayFailureHint(const DisplayFailureHint&) = delete;
    DisplayFailureHint& operator=(const DisplayFailureHint&) = delete;
    void done();

private:
    QtMessageHandler previous_;
    bool active_ = true;
};

}  // namespace tovu
