/*
 * Takes the directory's lock by opening the lock file for writing, locking it and then writing a
 * fixed-width line naming the holder. The open handle is the lock, so file_ stays open after a
 * success. When the lock is refused, the same file is read back to name the holder.
 */
#include "instance_lock.h"

#include <algorithm>

#include "printable_text.h"
#include "transfer.h"

namespace tovu {

namespace {

constexpr std::size_t kHolderBytes = 64;

// Who holds the lock, as its file says: "tovu-headless, process 4242"; empty when unreadable.
std::string holder_of(const std::string& path) {
    platform::File file;
    if (!file.open_read(path)) return {};
    std::string text(kHolderBytes, '\0');
    const std::ptrdiff_t n = file.read(text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // The text ends at the first line end or NUL, then loses its padding, so "tovu, process 7"
    // comes back without the spaces acquire added.
    text.erase(std::find_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\0'; }), text.end());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

bool InstanceLock::acquire(const std::string& dir, const std::string& program, std::string& why) {
    const std::string path = join_path(dir, kLockFileName);
    if (!file_.open_write(path)) {
        error_ = file_.error();
        why = file_.error() == platform::kRefusedLink
                  ? "Tovu.lock is a symbolic link; Tovu writes no file through a link: " + printable_text(path)
                  : "The lock file " + printable_text(path) + " cannot be made (" +
                        printable_text(platform::error_text(file_.error())) + ")";
        return false;
    }
    if (!file_.try_lock()) {
        error_ = file_.error();
        const bool held = platform::is_lock_held(file_.error());
        held_elsewhere_ = held;
        const std::string reason = platform::error_text(file_.error());
        // Closed so that held(), which only asks whether the file is open, answers false; the
        // error text was taken before this.
        file_.close();
        if (held) {
            const std::string holder = holder_of(path);
            why = "Another Tovu (" + (holder.empty() ? std::string("a process") : printable_text(holder)) +
                  ") already runs in " + printable_text(dir);
        } else {
            why = "The lock file " + printable_text(path) + " cannot be locked (" + printable_text(reason) + ")";
        }
        return false;
    }
    std::string holder = program + ", process " + std::to_string(platform::process_id());
    // Padded or cut to 63 characters plus the line end, so each holder's 64 bytes cover the whole
    // line of the one before.
    holder.resize(kHolderBytes - 1, ' ');
    holder += '\n';
    file_.write_at_start(reinterpret_cast<const unsigned char*>(holder.data()), holder.size());
    return true;
}

}  // namespace tovu
