#include "core/platform/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "core/base/error.h"
#include "core/platform/descriptor_posix.h"
#include "core/platform/system_error.h"

namespace notagrille {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view TEMPORARY_ENDING = ".tmp";
// Links followed before a destination is taken for a loop, as the system itself counts them.
constexpr int MAX_LINKS = 40;
// Attempts at taking the temporary name; each one fails only when another writer renamed or
// removed the file between our opening and our locking it.
constexpr int MAX_CREATE_ATTEMPTS = 16;

[[noreturn]] void throw_write_error(int error_number, const fs::path& destination) {
    throw_system_error(error_number, destination, FileAction::write);
}

[[noreturn]] void throw_busy(const fs::path& destination) {
    throw Error("Le fichier « " + destination.string() +
                " » est en cours d'enregistrement par un autre programme. Réessayez dans un "
                "instant.");
}

[[noreturn]] void throw_folder_at_temporary_name(const fs::path& destination,
                                                 const fs::path& temporary) {
    throw Error("Un dossier « " + temporary.string() +
                " » occupe le nom sous lequel Notagrille écrit d'abord « " + destination.string() +
                " ». Renommez ou déplacez ce dossier, ou choisissez un autre nom de fichier.");
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` names, right now, the very file open on `fd`.
bool names_open_file(const fs::path& path, int fd) {
    struct stat at_name, open_file;
    return ::lstat(path.c_str(), &at_name) == 0 && ::fstat(fd, &open_file) == 0 &&
           same_file(at_name, open_file);
}

// ---- temporary files removed on a signal ------------------------------------------------------
//
// A fixed table that the signal handler reads without locks or allocation. A slot is filled,
// then published; the handler removes a published name only if it still names the file that
// was registered, so a name already renamed, or taken by another writer since, is left alone.

struct TemporarySlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 published
    char path[PATH_MAX];
    dev_t device;
    ino_t inode;
};

constexpr int TEMPORARY_SLOTS = 8;
TemporarySlot temporary_slots[TEMPORARY_SLOTS];

int register_temporary(const fs::path& temporary, int fd) {
    const std::string& name = temporary.native();
    struct stat file;
    if (name.size() >= PATH_MAX || ::fstat(fd, &file) != 0)
        return -1;
    for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
        int expected = 0;
        if (!temporary_slots[i].state.compare_exchange_strong(expected, 1))
            continue;
        std::memcpy(temporary_slots[i].path, name.c_str(), name.size() + 1);
        temporary_slots[i].device = file.st_dev;
        temporary_slots[i].inode = file.st_ino;
        temporary_slots[i].state.store(2);
        return i;
    }
    return -1;  // more writers at once than slots: that file is only removed on the usual paths
}

void forget_temporary(int slot) {
    if (slot >= 0)
        temporary_slots[slot].state.store(0);
}

// Only async-signal-safe calls here: lstat, unlink, sigaction, raise.
void remove_temporaries_and_end(int signal_number) {
    const int saved_errno = errno;
    for (TemporarySlot& slot : temporary_slots) {
        if (slot.state.load() != 2)
            continue;
        struct stat file;
        if (::lstat(slot.path, &file) == 0 && file.st_dev == slot.device &&
            file.st_ino == slot.inode)
            ::unlink(slot.path);
    }
    // The default action ends the process once the handler returns and the signal, blocked
    // while the handler runs, is delivered again. Restored only now: a second signal sent
    // during the removal (a shell or `timeout` signalling the whole group) waits, blocked, for
    // the removal to end instead of killing the process halfway.
    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    errno = saved_errno;
    ::raise(signal_number);
}

// ---- the destination --------------------------------------------------------------------------

size_t longest_name_in(const fs::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// The temporary name adds four bytes to the destination's name: a name that fits the system's
// limit while its sibling does not gets a message of its own rather than "name too long".
void check_name_length(const fs::path& destination, const fs::path& target) {
    const size_t length = target.filename().native().size();
    const size_t longest = longest_name_in(target.parent_path());
    if (length > longest)
        throw_write_error(ENAMETOOLONG, destination);
    if (length + TEMPORARY_ENDING.size() > longest) {
        throw Error("Le nom du fichier « " + destination.string() +
                    " » est trop long : Notagrille l'écrit d'abord sous le même nom suivi de « "
                    ".tmp », qui dépasserait la limite du système (" +
                    std::to_string(longest) + " octets). Choisissez un nom plus court.");
    }
}

// Refuses what must not be replaced by a regular file, and gives the permission bits the new
// file takes: those of the existing file, or nothing when there is none.
std::optional<mode_t> check_target(const fs::path& destination, const fs::path& target) {
    if (target.filename().empty())
        throw_write_error(EISDIR, destination);
    struct stat existing;
    if (::lstat(target.c_str(), &existing) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw_write_error(errno, destination);
    }
    if (S_ISDIR(existing.st_mode))
        throw_write_error(EISDIR, destination);
    if (!S_ISREG(existing.st_mode)) {
        throw Error("« " + destination.string() +
                    " » n'est pas un fichier ordinaire (périphérique, tube ou socket) et ne peut "
                    "pas être remplacé. Choisissez un autre nom de fichier.");
    }
    // Checked by the permission bits as well as by access(): the administrator may write any file,
    // yet a file marked read-only is still the user's wish not to have it changed.
    if ((existing.st_mode & 0222) == 0) {
        throw Error("Le fichier « " + destination.string() +
                    " » est en lecture seule. Retirez cette protection dans ses propriétés, ou "
                    "enregistrez sous un autre nom.");
    }
    if (::access(target.c_str(), W_OK) != 0)
        throw_write_error(errno, destination);
    return existing.st_mode & 0777;
}

// ---- the temporary file -----------------------------------------------------------------------

// Takes the lock of a writer; false when another writer holds it. A file system that cannot
// lock at all gets no serialisation rather than no saving.
bool lock_for_writing(int fd, const fs::path& destination) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return false;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP || errno == EINVAL)
            return true;
        throw_write_error(errno, destination);
    }
    return true;
}

// Something already stands at the temporary name. A link, a pipe or any other non-regular file
// is removed (never followed, never opened); a folder is refused, it may hold the user's files.
// A regular file is a leftover of a writer that was stopped, or the file of a writer at work:
// its lock tells them apart, and a leftover is removed under its own lock, so that a writer
// that opened it meanwhile sees it gone.
void clear_temporary_name(const fs::path& temporary, const fs::path& destination) {
    struct stat existing;
    if (::lstat(temporary.c_str(), &existing) != 0) {
        if (errno == ENOENT)
            return;
        throw_write_error(errno, destination);
    }
    if (S_ISDIR(existing.st_mode))
        throw_folder_at_temporary_name(destination, temporary);
    if (S_ISREG(existing.st_mode)) {
        FileDescriptor leftover = open_descriptor(temporary, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (!leftover.is_open()) {
            if (errno == ENOENT || errno == ELOOP)
                return;  // changed meanwhile: the next attempt looks again
            if (errno != EACCES && errno != EPERM)
                throw_write_error(errno, destination);
            // Unreadable, so unlockable: removed as any other leftover.
        } else {
            if (!lock_for_writing(leftover.get(), destination))
                throw_busy(destination);
            if (!names_open_file(temporary, leftover.get()))
                return;
        }
    }
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        throw_write_error(errno, destination);
}

// Creates the temporary file exclusively (O_NOFOLLOW: nothing that appeared at the name is
// written through) and locks it. The returned descriptor holds the lock until it is closed.
FileDescriptor create_temporary(const fs::path& temporary, const fs::path& destination) {
    for (int attempt = 0; attempt < MAX_CREATE_ATTEMPTS; ++attempt) {
        FileDescriptor fd = open_descriptor(temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                                            0666);  // & umask
        if (!fd.is_open()) {
            if (errno != EEXIST)
                throw_write_error(errno, destination);
            clear_temporary_name(temporary, destination);
            continue;
        }
        if (!lock_for_writing(fd.get(), destination))
            throw_busy(destination);
        // Between our creation and our lock, another writer may have taken this file for a
        // leftover and removed it.
        if (names_open_file(temporary, fd.get()))
            return fd;
    }
    throw_busy(destination);
}

// The path that names the open file itself, whatever happens to the temporary name meanwhile.
fs::path path_of_open_file(int fd, const fs::path& temporary) {
    const fs::path by_descriptor = "/proc/self/fd/" + std::to_string(fd);
    struct stat at_path, open_file;
    if (::stat(by_descriptor.c_str(), &at_path) == 0 && ::fstat(fd, &open_file) == 0 &&
        same_file(at_path, open_file))
        return by_descriptor;
    return temporary;
}

void finish_temporary(int fd, std::optional<mode_t> mode, const fs::path& destination) {
    if (mode && ::fchmod(fd, *mode) != 0)
        throw_write_error(errno, destination);
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            throw_write_error(errno, destination);
    }
}

// Makes the rename durable. Best effort: not every system lets a folder be synced.
void sync_folder(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    FileDescriptor fd = open_descriptor(folder, O_RDONLY | O_DIRECTORY);
    if (fd.is_open())
        ::fsync(fd.get());
}

void write_all(int fd, std::string_view bytes, const fs::path& destination) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw_write_error(errno, destination);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

// The folder a save writes in, held open from the start: a folder deleted, renamed or on a disk
// removed during the save is told from a second writer, and the temporary file is removed
// through it wherever the folder now is.
class SaveFolder {
  public:
    explicit SaveFolder(const fs::path& target)
        : path_(target.has_parent_path() ? target.parent_path() : fs::path(".")),
          fd_(open_descriptor(path_, O_PATH | O_DIRECTORY)) {
        if (fd_.is_open() && ::fstat(fd_.get(), &opened_) != 0)
            fd_.reset();
    }

    // Whether the folder's path no longer leads to the folder the save began in.
    bool is_gone() const {
        struct stat now;
        return fd_.is_open() && (::stat(path_.c_str(), &now) != 0 || !same_file(now, opened_));
    }

    [[noreturn]] void throw_gone(const fs::path& destination, const std::string& leftover) const {
        std::string message = "Le dossier « " + path_.string() +
                              " » n'existe plus ou le disque a été retiré : « " +
                              destination.filename().string() +
                              " » n'a pas été enregistré. Vérifiez le dossier, puis enregistrez "
                              "de nouveau.";
        if (!leftover.empty())
            message += " Le fichier temporaire « " + leftover +
                       " » n'a pas pu être supprimé : supprimez-le vous-même.";
        throw Error(message);
    }

    // Removes the temporary file open on `fd` from the folder, wherever the folder is now.
    // Whether it is gone.
    bool remove(const fs::path& temporary, int fd) const {
        if (names_open_file(temporary, fd))
            return ::unlink(temporary.c_str()) == 0 || errno == ENOENT;
        if (!fd_.is_open())
            return true;
        const fs::path name = temporary.filename();
        struct stat in_folder, open_file;
        if (::fstatat(fd_.get(), name.c_str(), &in_folder, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstat(fd, &open_file) != 0 || !same_file(in_folder, open_file))
            return true;  // not ours, or not there: nothing of ours to remove
        return ::unlinkat(fd_.get(), name.c_str(), 0) == 0 || errno == ENOENT;
    }

  private:
    fs::path path_;
    FileDescriptor fd_;
    struct stat opened_ {};
};

// Where the open file now is, as the system names it; empty when it cannot say.
std::string current_path_of(int fd) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// The work of one replacement, given the created and locked temporary file.
void write_and_rename(const fs::path& destination, const fs::path& target,
                      const fs::path& temporary, int fd, std::optional<mode_t> mode,
                      const SaveFolder& folder,
                      const std::function<void(int fd, const fs::path& path)>& write_content) {
    write_content(fd, path_of_open_file(fd, temporary));
    finish_temporary(fd, mode, destination);
    if (folder.is_gone())
        folder.throw_gone(destination, {});
    if (!names_open_file(temporary, fd))
        throw_busy(destination);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error_number = errno;
        if (folder.is_gone())
            folder.throw_gone(destination, {});
        throw_write_error(error_number, destination);
    }
}

// The permission bits the new file ends with: the former file's, or those the user's umask gave
// the created file. A umask that leaves the owner no write permission would keep the writers
// that open the file by its path from writing it: the owner may write it until it is complete.
std::optional<mode_t> writable_until_complete(int fd, std::optional<mode_t> former,
                                              const fs::path& destination) {
    struct stat created;
    if (::fstat(fd, &created) != 0)
        throw_write_error(errno, destination);
    const mode_t bits = created.st_mode & 0777;
    if (bits & S_IWUSR)
        return former;
    if (::fchmod(fd, bits | S_IWUSR) != 0)
        throw_write_error(errno, destination);
    return former ? former : std::optional<mode_t>(bits);
}

void replace_through_descriptor(
    const fs::path& destination,
    const std::function<void(int fd, const fs::path& path)>& write_content) {
    const fs::path target = final_target_of(destination);
    check_name_length(destination, target);
    const std::optional<mode_t> former_mode = check_target(destination, target);
    const fs::path temporary = temporary_path_for(target);
    const SaveFolder folder(target);
    FileDescriptor fd = create_temporary(temporary, destination);
    const int slot = register_temporary(temporary, fd.get());
    try {
        const std::optional<mode_t> mode =
            writable_until_complete(fd.get(), former_mode, destination);
        write_and_rename(destination, target, temporary, fd.get(), mode, folder, write_content);
    } catch (...) {
        // Only our own file: the name may be another writer's by now.
        const std::string now_at = current_path_of(fd.get());
        const bool removed = folder.remove(temporary, fd.get());
        forget_temporary(slot);
        if (folder.is_gone())
            folder.throw_gone(destination, removed ? std::string() : now_at);
        throw;
    }
    forget_temporary(slot);
    // The content is in place and on disk: closing (which releases the lock) can no longer make
    // the save fail.
    fd.reset();
    sync_folder(target);
}

}  // namespace

fs::path temporary_path_for(const fs::path& destination) {
    return destination.parent_path() / (destination.filename().string() + ".tmp");
}

fs::path final_target_of(const fs::path& destination) {
    fs::path path = destination;
    for (int links = 0; links <= MAX_LINKS; ++links) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            throw_write_error(error.value(), destination);
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    throw_write_error(ELOOP, destination);
}

void replace_file(const fs::path& destination,
                  const std::function<void(const fs::path& temporary)>& write_content) {
    replace_through_descriptor(destination,
                               [&](int, const fs::path& path) { write_content(path); });
}

void replace_file_with_bytes(const fs::path& destination, std::string_view bytes) {
    replace_through_descriptor(destination,
                               [&](int fd, const fs::path&) { write_all(fd, bytes, destination); });
}

void remove_temporary_files_on_signals() {
    constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
    for (const int signal_number : ENDING_SIGNALS) {
        struct sigaction current;
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = remove_temporaries_and_end;
        // The other ending signals wait while one is handled; the handler itself stays
        // installed until the removal is done (no SA_RESETHAND).
        sigemptyset(&action.sa_mask);
        for (const int other : ENDING_SIGNALS)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = 0;
        ::sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace notagrille
