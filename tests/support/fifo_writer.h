// A FIFO with a writer waiting at it, as a producer that writes Meas.txt through a FIFO waits for
// its reader (POSIX only): the writer's open() blocks until something opens the FIFO for reading,
// then writes its data and closes. The tests tell whether anything released it, and read what it
// wrote to see that nothing of it was lost.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace tovu::testing {

class FifoWriter {
public:
    // Makes the FIFO `path` and starts the writer, which waits at it with `data`; returns once the
    // writer is waiting. ok() false (and why_not() says why) when the FIFO cannot be made.
    FifoWriter(const std::filesystem::path& path, std::string data);
    // Releases a writer still waiting.
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    bool ok() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    // Whether the writer's open() has returned (it was released), after giving it a moment to.
    bool released();
    // Opens the FIFO for reading, which releases the writer, and returns all it wrote.
    std::string release_and_read();

private:
    std::filesystem::path path_;
    std::string data_;
    std::string why_not_;
    std::atomic<bool> opened_{false};
    std::thread writer_;
};

}  // namespace tovu::testing
