// The check behind suites declared free of threads (cmake/thread_free_suites.cmake), which leave
// the ThreadSanitizer run: started with MIRVOK_THREAD_FREE=<suite>+<suite>..., a test process fails
// when by its end it has started a thread or a child process (a child from this build tree runs
// under ThreadSanitizer in the tsan run as the suite itself would).
// glibc clears __libc_single_threaded when a process starts its first thread and never sets it
// again, so a thread started and joined still shows. A child shows in the resource use of the
// children waited for, or as one not yet waited for.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/single_threaded.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

bool started_a_child() {
    rusage waited{};
    getrusage(RUSAGE_CHILDREN, &waited);
    siginfo_t unwaited{};
    // Without WNOWAIT it would reap the child its test means to wait for.
    return waited.ru_maxrss > 0 || waitid(P_ALL, 0, &unwaited, WEXITED | WNOHANG | WNOWAIT) == 0;
}

class ThreadFreeCheck : public testing::Environment {
  public:
    explicit ThreadFreeCheck(std::string suites) : suites_(std::move(suites)) {}

    void TearDown() override {
        const std::string declared =
            ", but these suites are declared free of threads in cmake/thread_free_suites.cmake, "
            "so they do not run under ThreadSanitizer; take the one that starts it off that list.";
        if (__libc_single_threaded == 0) {
            ADD_FAILURE() << suites_ << ": a test started a thread" << declared;
        }
        if (started_a_child()) {
            ADD_FAILURE() << suites_ << ": a test started a child process" << declared;
        }
    }

  private:
    std::string suites_;
};

// Registered before main runs, so it covers any test main; GoogleTest owns the environment.
struct ThreadFreeCheckRegistration {
    ThreadFreeCheckRegistration() {
        if (const char* suites = std::getenv("MIRVOK_THREAD_FREE")) {
            testing::AddGlobalTestEnvironment(new ThreadFreeCheck(suites));
        }
    }
} thread_free_check_registration;

}  // namespace
