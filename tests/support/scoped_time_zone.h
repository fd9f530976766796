// Sets the TZ environment variable for one test and puts the previous zone back afterwards
// (POSIX systems; Windows tests give zones as testing::ZoneRules instead).
#pragma once

#ifndef _WIN32

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tovu::testing {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace tovu::testing

#endif
