// The single-instance lock: one holder per name, in this process or another, and the kernel
// frees it when the holder dies.
#include "platform/SingleInstance.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Points the lock directory at a directory of this test, so parallel tests and a running game
// never share a lock file.
class SingleInstanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        ::setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    TempDir m_dir;
    bool m_hadOld = false;
    std::string m_old;
};

TEST_F(SingleInstanceTest, SecondHolderOfOneNameIsRefusedUntilTheFirstReleases)
{
    platform::SingleInstance first, second, other;
    EXPECT_EQ(first.acquire("Velmarch"), platform::SingleInstance::kAcquired);
    EXPECT_TRUE(first.isHeld());
    EXPECT_EQ(second.acquire("Velmarch"), platform::SingleInstance::kAlreadyHeld);
    EXPECT_FALSE(second.isHeld());
    EXPECT_EQ(other.acquire("Other"), platform::SingleInstance::kAcquired);

    first.release();
    first.release(); // harmless when not held
    EXPECT_EQ(second.acquire("Velmarch"), platform::SingleInstance::kAcquired);
}

TEST_F(SingleInstanceTest, LockFileLiesInTheRuntimeDirectoryAndNeverLeavesIt)
{
    EXPECT_EQ(platform::SingleInstance::lockFilePath("Velmarch"), m_dir.path() + "/Velmarch.lock");
    EXPECT_EQ(platform::SingleInstance::lockFilePath("../x/y"), m_dir.path() + "/.._x_y.lock");
    EXPECT_EQ(platform::SingleInstance::lockFilePath(""), m_dir.path() + "/_.lock");

    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::SingleInstance::lockFilePath("Velmarch"), "/tmp/Velmarch.lock");
    ::setenv("XDG_RUNTIME_DIR", (m_dir.path() + "/missing").c_str(), 1);
    EXPECT_EQ(platform::SingleInstance::lockFilePath("Velmarch"), "/tmp/Velmarch.lock");
}

TEST_F(SingleInstanceTest, LockHeldByAnotherProcessIsFreedWhenThatProcessDies)
{
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Takes the lock, reports, and waits for the word to die without releasing it.
        platform::SingleInstance lock;
        char result = lock.acquire("Velmarch") == platform::SingleInstance::kAcquired ? 'y' : 'n';
        (void)!::write(toParent[1], &result, 1);
        char go;
        (void)!::read(toChild[0], &go, 1);
        ::_exit(0); // no destructors: the kernel must free the lock
    }
    char result = 0;
    ASSERT_EQ(::read(toParent[0], &result, 1), 1);
    EXPECT_EQ(result, 'y');

    platform::SingleInstance mine;
    EXPECT_EQ(mine.acquire("Velmarch"), platform::SingleInstance::kAlreadyHeld);

    char go = 'x';
    ASSERT_EQ(::write(toChild[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(mine.acquire("Velmarch"), platform::SingleInstance::kAcquired);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(fd);
}

} // namespace
