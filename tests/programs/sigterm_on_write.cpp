// A shim for the tests, loaded into a built program with LD_PRELOAD: at the Nth write to a file
// named Meas.dat ($TOVU_SHIM_AT, default 1st), it sends SIGTERM to its own process just before
// the write, so the signal arrives in the middle of a pass, and notes that it did by creating the
// file $TOVU_SHIM_MARK. Every write goes on to the C library's own call unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int writes_seen = 0;

bool names_meas_dat(int fd) {
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* name = std::strrchr(target, '/');
    return name != nullptr && std::strcmp(name + 1, "Meas.dat") == 0;
}

void before_write(int fd) {
    if (!names_meas_dat(fd)) return;
    const char* at = std::getenv("TOVU_SHIM_AT");
    if (++writes_seen != (at != nullptr ? std::atoi(at) : 1)) return;
    ::kill(::getpid(), SIGTERM);
    if (const char* mark = std::getenv("TOVU_SHIM_MARK")) {
        const int made = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (made >= 0) ::close(made);
    }
}

template <typename Call>
Call next(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t size) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    before_write(fd);
    return real(fd, bytes, size);
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    before_write(fd);
    return real(fd, bytes, size, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    before_write(fd);
    return real(fd, bytes, size, offset);
}

}  // extern "C"
