#include "mirvok-core/desktop_update/installer_launch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "mirvok/data_directory.hpp"

extern char** environ;

namespace mirvok::core {
namespace {

constexpr std::string_view kNoFolderText = "无法确定安装目录";

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

// Reads the error number the child wrote before it ended; none when the exec closed the pipe.
std::optional<int> read_child_error(int fd) {
    int error = 0;
    std::size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n = ::read(fd, reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got == sizeof error ? std::optional<int>(error) : std::nullopt;
}

[[noreturn]] void fail_in_child(int pipe_fd) {
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(pipe_fd, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::vector<std::string> installer_arguments(const std::filesystem::path& folder, bool portable) {
    std::vector<std::string> arguments = {"/SP-",
                                          "/SILENT",
                                          "/SUPPRESSMSGBOXES",
                                          "/NORESTART",
                                          "/NOCANCEL",
                                          "/NOCLOSEAPPLICATIONS",
                                          "/NORESTARTAPPLICATIONS",
                                          "/QVUPDATEPID=" + std::to_string(::getpid()),
                                          "/DIR=" + folder.string()};
    if (portable) {
        arguments.emplace_back("/QVPORTABLE=1");
        arguments.emplace_back("/NOICONS");
    }
    return arguments;
}

expected<void, std::string> launch_update_installer(InstallerFile file) {
    const auto folder = program_directory();
    if (!folder || folder->empty()) {
        return unexpected(std::string(kNoFolderText));
    }
    // The inode behind the download's descriptor, not whatever the path names now.
    const std::string self = "/proc/self/fd/" + std::to_string(file.descriptor());
    Descriptor program(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat written {};
    struct stat opened {};
    if (program.fd < 0 || ::fstat(file.descriptor(), &written) != 0 ||
        ::fstat(program.fd, &opened) != 0) {
        return unexpected(system_io_error(errno).message);
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != written.st_dev ||
        opened.st_ino != written.st_ino) {
        return unexpected(system_io_error(EINVAL).message);
    }
    file.close_descriptor();  // an executable open for writing cannot run (ETXTBSY)

    std::vector<std::string> arguments = installer_arguments(*folder, is_portable_mode());
    arguments.insert(arguments.begin(), file.path().filename().string());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string working_folder = folder->string();

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return unexpected(system_io_error(errno).message);
    }
    Descriptor error_read(pipe_fds[0]);
    Descriptor error_write(pipe_fds[1]);
    // Twice forked, so that the installer belongs to init and leaves no child to wait for; only
    // calls safe after fork in a threaded process run before the exec.
    const pid_t child = ::fork();
    if (child < 0) {
        return unexpected(system_io_error(errno).message);
    }
    if (child == 0) {
        const pid_t installer = ::fork();
        if (installer < 0) {
            fail_in_child(error_write.fd);
        }
        if (installer > 0) {
            ::_exit(0);
        }
        if (::chdir(working_folder.c_str()) != 0) {
            fail_in_child(error_write.fd);
        }
        ::fexecve(program.fd, argv.data(), environ);
        fail_in_child(error_write.fd);
    }
    error_write.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (const auto error = read_child_error(error_read.fd)) {
        return unexpected(system_io_error(*error).message);
    }
    file.keep();
    return {};
}

}  // namespace mirvok::core
