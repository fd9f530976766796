/*
 * Turns a missing or unusable display into a hint on how to run the program.
 * missing_display_message judges by environment variables alone; DisplayFailureHint covers a
 * display that is named but cannot be opened, through a message handler that ends the process.
 * That handler is a plain function, so its hint and the previous handler sit in file-wide
 * variables, which serve one live DisplayFailureHint at a time.
 */
#include "display_check.h"

#include <cstdio>
#include <cstdlib>

namespace tovu {

namespace {

// How to get a display for `program`, as it was started (build/tovu, or tovu from the PATH).
std::string how_to_get_one(const std::string& program) {
    return "Run tovu in a desktop session, or under a virtual X server with `xvfb-run " + program +
           "`.\n"
           "On a PC without a screen use tovu-headless, which does the same work without a window:\n"
           "`tovu-headless --settings --meas-txt DIR --meas-dat DIR` saves the settings here, then\n"
           "`tovu-headless` watches (see `tovu-headless --help`).\n";
}

#if defined(Q_OS_LINUX)
// A variable that is set but empty counts as not set.
bool is_set(const EnvLookup& env, const char* name) {
    const char* value = env(name);
    return value != nullptr && *value != '\0';
}
#endif

QtMessageHandler previous_handler = nullptr;
std::string fatal_hint;  // printed when Qt gives up on the display

void hint_on_fatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Passed on first, so Qt's own message stands above the hint.
    if (previous_handler != nullptr) previous_handler(type, context, message);
    if (type != QtFatalMsg) return;
    std::fputs("tovu: cannot open its window: no usable display.\n", stderr);
    std::fputs(fatal_hint.c_str(), stderr);
    std::_Exit(1);  // Qt is half started: run no destructors
}

}  // namespace

std::string missing_display_message(const EnvLookup& env, const std::string& program) {
#if defined(Q_OS_LINUX)
    if (is_set(env, "QT_QPA_PLATFORM") || is_set(env, "DISPLAY") || is_set(env, "WAYLAND_DISPLAY")) return {};
    return std::string("tovu: no display to open its window on (DISPLAY and WAYLAND_DISPLAY are not set).\n") +
           how_to_get_one(program);
#else
    (void)env;
    (void)program;
    return {};
#endif
}

DisplayFailureHint::DisplayFailureHint(const std::string& program) : previous_(qInstallMessageHandler(hint_on_fatal)) {
    previous_handler = previous_;
    fatal_hint = how_to_get_one(program);
}

DisplayFailureHint::~DisplayFailureHint() { done(); }

void DisplayFailureHint::done() {
    // The destructor calls this again after an early done(); the flag keeps it from replacing a
    // handler installed since.
    if (!active_) return;
    active_ = false;
    qInstallMessageHandler(previous_);
    previous_handler = nullptr;
}

}  // namespace tovu
