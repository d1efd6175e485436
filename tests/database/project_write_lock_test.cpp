/*
 * Checks who may hold a project's lock file together: writers and open connections share it, while
 * a save needs it alone. The fixture gives each test a scratch data directory with one project
 * folder, and the tests take locks there and then probe the file through a separate descriptor.
 * The probe neither takes a lock nor waits, so it shows the state at that moment.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "database/connection.h"
#include "database/db_test_support.h"
#include "database/project_layout.h"
#include "database/project_write_lock.h"

using pagora::db::ProjectWriteLock;
using pagora::db::new_uuid;
using pagora::db::open_project_database;

namespace pagora {
namespace {

using testing::ScratchDir;
using Mode = ProjectWriteLock::Mode;

/// What a save in another process would meet now: whether a lock of `type` on the project is refused.
bool refused(const std::filesystem::path& working_dir, short type) {
    // An OFD lock belongs to the open file description, not to the process, so this new descriptor
    // meets locks held elsewhere in the test as a second process would.
    int descriptor = ::open((working_dir / ".pagora_lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(descriptor, 0);
    // Zeroed because the F_OFD commands require l_pid to be 0.
    struct flock probe {};
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    // The call overwrites the probe: l_type becomes F_UNLCK if the lock could be placed, otherwise
    // the probe describes a lock in the way.
    EXPECT_EQ(::fcntl(descriptor, F_OFD_GETLK, &probe), 0);
    ::close(descriptor);
    return probe.l_type != F_UNLCK;
}

class WriteLock : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PAGORA_DATA_DIR", dir.path().c_str(), 1);
        id = new_uuid();
        // Must be the folder that open_project_database finds for this id, so that connections and
        // explicit locks meet on one file.
        root = dir / "projects" / id;
        std::filesystem::create_directories(root);
    }
    void TearDown() override { unsetenv("PAGORA_DATA_DIR"); }

    ScratchDir dir;
    std::string id;
    std::filesystem::path root;
};

TEST_F(WriteLock, WritersShareItAndASaveExcludesThemUntilItEnds) {
    {
        ProjectWriteLock writer(root, Mode::shared);
        ASSERT_TRUE(writer.held());
        EXPECT_TRUE(refused(root, F_WRLCK));
        EXPECT_FALSE(refused(root, F_RDLCK));
    }
    EXPECT_FALSE(refused(root, F_WRLCK));
    {
        ProjectWriteLock save(root, Mode::exclusive);
        EXPECT_TRUE(refused(root, F_RDLCK));
        // Nested holds of the saving thread (a save that opens the database) do not wait for it.
        ProjectWriteLock inner(root, Mode::shared);
        SQLite::Database connection = open_project_database(id);
        EXPECT_TRUE(inner.held());
    }
    EXPECT_FALSE(refused(root, F_RDLCK));
}

TEST_F(WriteLock, AnOpenConnectionHoldsItUntilItClosesOnWhicheverThread) {
    std::optional<SQLite::Database> connection(open_project_database(id));
    EXPECT_TRUE(refused(root, F_WRLCK));
    {
        // The thread that holds the connection can still save.
        ProjectWriteLock save(root, Mode::exclusive);
        EXPECT_TRUE(save.held());
    }
    // Closed on a thread that did not open it: the hold has to go with the connection, not with
    // the opening thread.
    std::thread([&] { connection.reset(); }).join();
    EXPECT_FALSE(refused(root, F_WRLCK));
    // A save waits for another thread's connection, and then takes it.
    std::promise<void> opened;
    std::promise<void> go;
    std::thread other([&] {
        SQLite::Database held = open_project_database(id);
        opened.set_value();
        go.get_future().wait();
    });
    opened.get_future().wait();
    EXPECT_TRUE(refused(root, F_WRLCK));
    // Has to come before the exclusive lock below: the other thread keeps its connection until
    // this signal, so the save would wait for ever.
    go.set_value();
    {
        ProjectWriteLock save(root, Mode::exclusive);
        EXPECT_TRUE(save.held());
        // A shared hold would let a read lock through, so this refusal shows that the hold is
        // exclusive.
        EXPECT_TRUE(refused(root, F_RDLCK));
    }
    other.join();
}

TEST_F(WriteLock, AMissingWorkingDirectoryHoldsNothingAndMakesNothing) {
    std::filesystem::path missing = dir / "projects" / new_uuid();
    ProjectWriteLock writer(missing, Mode::shared);
    EXPECT_FALSE(writer.held());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace pagora
