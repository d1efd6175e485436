/*
 * Checks from a second process that nested AppDataLock objects hold the lock file until the
 * outermost one ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "files/file_ops.h"
#include "scratch_home.h"

using pagora::files::AppDataLock;

namespace pagora {
namespace {

class AppDataFolderLock : public testing::ScratchHome {
protected:
    /// Whether another process could take the lock at once.
    bool free_for_another_process() {
        // With -n, flock fails at once where it would otherwise wait, so a non-zero exit means the
        // lock is held.
        std::string command = "flock -n '" + (data() / "pagora.lock").string() + "' true";
        return std::system(command.c_str()) == 0;
    }
};

TEST_F(AppDataFolderLock, HeldAcrossNestedUsesAndReleasedAtTheEnd) {
    {
        AppDataLock outer;
        EXPECT_FALSE(free_for_another_process());
        {
            AppDataLock inner;
            EXPECT_FALSE(free_for_another_process());
        }
        // The inner object is gone by now, yet its end must not release the outer one's lock.
        EXPECT_FALSE(free_for_another_process());
    }
    EXPECT_TRUE(free_for_another_process());
}

}  // namespace
}  // namespace pagora
