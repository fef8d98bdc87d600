#include "core/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/platform/descriptor_posix.h"
#include "core/platform/system_error.h"

extern char** environ;

namespace notagrille {

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};

std::string program_name(const std::string& command) {
    const std::string name = std::filesystem::path(command).filename().string();
    return name.empty() ? command : name;
}

// A program that could not be started or followed.
Error program_failure(const std::string& command, int error_number) {
    if (error_number == ENOENT)
        return Error("Le programme « " + program_name(command) +
                     " » est introuvable : il n'est pas installé sur cet ordinateur.");
    return Error("Le programme « " + program_name(command) +
                 " » n'a pas pu être lancé (erreur du "
                 "système n° " +
                 std::to_string(error_number) + ").");
}

// Close-on-exec on both ends: the child only keeps the copies that dup2 puts on 1 and 2.
void open_pipe(Pipe& pipe, const std::string& command) {
    int fds[2];
    if (::pipe(fds) != 0)
        throw program_failure(command, errno);
    pipe.read_end.reset(fds[0]);
    pipe.write_end.reset(fds[1]);
    for (int fd : fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

class SpawnSetup {
  public:
    SpawnSetup(int out_fd, int err_fd) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions_, out_fd, 1);
        posix_spawn_file_actions_adddup2(&actions_, err_fd, 2);
        posix_spawnattr_init(&attributes_);
        // A group of its own, so that a time-out also stops whatever the child started.
        posix_spawnattr_setpgroup(&attributes_, 0);
        sigset_t empty_mask;
        sigemptyset(&empty_mask);
        posix_spawnattr_setsigmask(&attributes_, &empty_mask);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

int decode_status(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Returns true and sets `status` once the child has ended.
bool try_reap(pid_t pid, int& status) {
    int raw = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &raw, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != pid)
        return false;
    status = decode_status(raw);
    return true;
}

void kill_and_wait(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
}

std::string time_out_message(const std::string& command, std::chrono::milliseconds limit) {
    return "Le processus « " + program_name(command) + " » n'a pas répondu dans le délai de " +
           format_g(limit.count() / 1000.0) + " s.";
}

// Reads what is available on one pipe; false at end of file.
bool read_available(int fd, std::string& into) {
    char buffer[65536];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv,
                          std::chrono::milliseconds time_limit) {
    if (argv.empty())
        throw Error("Aucune commande à lancer.");
    Pipe out_pipe, err_pipe;
    open_pipe(out_pipe, argv[0]);
    open_pipe(err_pipe, argv[0]);

    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);

    pid_t pid = 0;
    {
        SpawnSetup setup(out_pipe.write_end.get(), err_pipe.write_end.get());
        const int rc = ::posix_spawnp(&pid, words[0], setup.actions(), setup.attributes(),
                                      words.data(), environ);
        if (rc != 0)
            throw program_failure(argv[0], rc);
    }
    out_pipe.write_end.reset();
    err_pipe.write_end.reset();

    const auto deadline = Clock::now() + time_limit;
    ProcessResult result;
    pollfd fds[2] = {{out_pipe.read_end.get(), POLLIN, 0}, {err_pipe.read_end.get(), POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int status = 0;
    bool ended = false;
    while (true) {
        const bool pipes_open = fds[0].fd >= 0 || fds[1].fd >= 0;
        if (!ended)
            ended = try_reap(pid, status);
        // Once the child has ended, only what is already in the pipes is read: a descendant
        // that keeps them open must not hold the caller.
        if (ended && !pipes_open)
            break;
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            if (ended)
                break;
            kill_and_wait(pid);
            throw Error(time_out_message(argv[0], time_limit));
        }
        // Short slices so that the child's end is noticed even when its pipes stay open.
        const int wait_ms =
            ended ? 0 : static_cast<int>(std::min<long long>(remaining.count(), 50));
        const int ready = ::poll(fds, 2, wait_ms);
        if (ready < 0 && errno != EINTR) {
            const int error_number = errno;
            kill_and_wait(pid);
            throw program_failure(argv[0], error_number);
        }
        if (ready <= 0) {
            if (ended)
                break;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (!read_available(fds[i].fd, *sinks[i]))
                fds[i].fd = -1;
        }
    }
    result.exit_status = status;
    return result;
}

}  // namespace notagrille
