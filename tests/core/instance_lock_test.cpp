// One Tovu per directory: the lock file, also after its holder was killed.
#include "instance_lock.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "temp_dir_test.h"

namespace tovu {
namespace {

using testing::path_text;

class InstanceLockTest : public testing::TempDirTest {};

TEST_F(InstanceLockTest, OneHolderPerDirectory) {
    const std::string here = path_text(dir());
    InstanceLock first;
    std::string why;
    ASSERT_TRUE(first.acquire(here, "tovu", why)) << why;
    InstanceLock second;
    // The refusal holds within one process too, and `why` names the holder's label, `tovu`, not
    // the caller's `tovu-headless`.
    EXPECT_FALSE(second.acquire(here, "tovu-headless", why));
    EXPECT_EQ(why,
              "Another Tovu (tovu, process " + std::to_string(platform::process_id()) + ") already runs in " + here);
    EXPECT_FALSE(second.held());
}

#ifndef _WIN32
// A Tovu killed with SIGKILL leaves no lock behind.
TEST_F(InstanceLockTest, AKilledHolderBlocksNothing) {
    const std::string here = path_text(dir());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock;
        std::string why;
        const char answer = lock.acquire(here, "tovu", why) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        // The child must stay here: leaving the block would run the lock's destructor and then
        // carry on with the parent's test code in a second process.
        for (;;) ::pause();
    }
    char answer = 0;
    // Blocks until the child has tried for the lock. Otherwise `mine` could take it first, and the
    // refusal expected below would not occur.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    InstanceLock mine;
    std::string why;
    EXPECT_FALSE(mine.acquire(here, "tovu", why));
    EXPECT_NE(why.find("process " + std::to_string(child)), std::string::npos) << why;
    ::kill(child, SIGKILL);
    // The signal may take effect after kill() has returned, so the wait makes sure that the child
    // has ended before `mine` tries again.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(mine.acquire(here, "tovu", why)) << why;
    ::close(ready[0]);
    ::close(ready[1]);
}
#endif

}  // namespace
}  // namespace tovu
