// Suites for the check of a test process declared free of threads (testing/thread_free_check.cpp):
// one that starts nothing, and ones that start a thread, a child waited for and a child left
// running. thread_free_check_test.cmake runs each, declared and not.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

TEST(StartsNothing, CountsInPlace) {
    int sum = 0;
    for (int i = 1; i <= 4; ++i) {
        sum += i;
    }
    EXPECT_EQ(sum, 10);
}

TEST(StartsAThread, JoinedBeforeTheEnd) {
    bool ran = false;
    std::thread([&ran] { ran = true; }).join();
    EXPECT_TRUE(ran);
}

TEST(StartsAChild, WaitedFor) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
}

TEST(LeavesAChild, RunningAtTheEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Until this process ends, which closes the pipe's other end.
        close(ends[1]);
        char byte = 0;
        [[maybe_unused]] const auto got = read(ends[0], &byte, 1);
        _exit(0);
    }
    close(ends[0]);
    EXPECT_GT(child, 0);
}
