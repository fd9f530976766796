#include "fifo_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace tovu::testing {

FifoWriter::FifoWriter(const std::filesystem::path& path, std::string data) : path_(path), data_(std::move(data)) {
    // A writer released and left without a reader gets EPIPE, not a signal that ends the tests.
    std::signal(SIGPIPE, SIG_IGN);
    if (::mkfifo(path_.c_str(), 0600) != 0) {
        why_not_ = std::string("mkfifo: ") + std::strerror(errno);
        return;
    }
    std::atomic<bool> started{false};
    writer_ = std::thread([this, &started] {
        started = true;
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
        opened_ = true;
        if (fd < 0) return;
        for (std::size_t done = 0; done < data_.size();) {
            const ssize_t n = ::write(fd, data_.data() + done, data_.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    // The writer waits at the FIFO before the test goes on: its open() is the next thing it does.
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

FifoWriter::~FifoWriter() {
    if (writer_.joinable() && !opened_) release_and_read();
    if (writer_.joinable()) writer_.join();
}

bool FifoWriter::released() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return opened_;
}

std::string FifoWriter::release_and_read() {
    std::string got;
    // A writer still waiting lets this opening return at once; one released before may be gone.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | (opened_ ? O_NONBLOCK : 0));
    if (fd >= 0) {
        char buffer[512];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    }
    if (writer_.joinable()) writer_.join();
    return got;
}

}  // namespace tovu::testing
