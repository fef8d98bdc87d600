/*
 * Turns system error numbers into French advice for the user and wraps the file calls that raise
 * them. system_error_message picks the wording by action and then by number; numbers that neither
 * list names go to a shared list, which ends in a sentence giving the bare number. The file
 * helpers feed it: they test a call's result, pass errno on at once and throw, while most refusals
 * over a file's type or size use messages supplied by the caller. FileDescriptor owns the opened
 * file, so a throw in the middle of a read still closes it.
 */
#include "core/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/error.h"

namespace notagrille {

namespace {

std::string quoted(const std::filesystem::path& path) {
    return "« " + path.string() + " »";
}

// Failures of the disk or the system itself, the same whether the file was read or written.
std::string failure_of_the_system(int error_number, const std::string& file, const char* done) {
    // The callers pass "lu" or "enregistré" as done, and it follows "n'a pas pu être"; new
    // sentences must fit both participles.
    switch (error_number) {
        case EIO:
            return "Le disque a signalé une erreur de lecture ou d'écriture : " + file +
                   " n'a pas pu être " + done +
                   ". Vérifiez le disque ou la clé, puis réessayez, ou utilisez un autre disque.";
        case EFBIG:
            return file + " n'a pas pu être " + done +
                   " : il dépasse la taille de fichier que ce disque ou le système accepte. "
                   "Utilisez un autre disque.";
        case ELOOP:
            return "Le chemin " + file +
                   " passe par trop de liens symboliques (sans doute un lien qui mène à "
                   "lui-même). Vérifiez le chemin.";
        case EMFILE:
        case ENFILE:
            return "Trop de fichiers sont ouverts en même temps : " + file + " n'a pas pu être " +
                   done + ". Fermez d'autres programmes ou fenêtres, puis réessayez.";
        case ENXIO:
        case ENODEV:
            return "Le périphérique de " + file +
                   " est introuvable ou a été retiré : le fichier "
                   "n'a pas pu être " +
                   done + ". Rebranchez-le, puis réessayez.";
        default:
            return file + " n'a pas pu être " + done + " (erreur du système n° " +
                   std::to_string(error_number) + "). Réessayez, ou utilisez un autre fichier.";
    }
}

std::string reading_message(int error_number, const std::string& file) {
    switch (error_number) {
        case ENOENT:
            return "Le fichier " + file +
                   " est introuvable. Vérifiez son nom et le dossier où il se trouve.";
        case EACCES:
        case EPERM:
            return "Vous n'avez pas l'autorisation de lire " + file +
                   ". Demandez l'accès à son propriétaire ou ouvrez-en une copie.";
        case EISDIR:
            return file + " est un dossier et non un fichier. Choisissez un fichier.";
        case ENOTDIR:
            return "Le chemin " + file +
                   " passe par un fichier comme s'il s'agissait d'un dossier. Vérifiez le chemin.";
        case ENAMETOOLONG:
            return "Le nom " + file +
                   " est trop long pour le système. Raccourcissez le nom du fichier ou de ses "
                   "dossiers.";
        default:
            return failure_of_the_system(error_number, file, "lu");
    }
}

std::string writing_message(int error_number, const std::string& file) {
    switch (error_number) {
        // A file being saved need not exist yet, so ENOENT is blamed on its folder, whereas
        // reading_message blames the file itself.
        case ENOENT:
            return "Le dossier où enregistrer " + file +
                   " n'existe pas. Choisissez un dossier existant.";
        case EACCES:
        case EPERM:
            return "Vous n'avez pas l'autorisation d'enregistrer " + file +
                   ". Choisissez un dossier où vous pouvez écrire, par exemple vos Documents.";
        case EROFS:
            return "Le disque de " + file +
                   " est en lecture seule. Enregistrez sur un autre disque ou dans un autre "
                   "dossier.";
        case ENOSPC:
            return "Le disque est plein : " + file +
                   " n'a pas pu être enregistré. Libérez de la place ou enregistrez sur un autre "
                   "disque.";
        // Kept apart from a full disk because the remedy differs: the user's own files must go,
        // even if the disk has room.
        case EDQUOT:
            return "Votre quota d'espace disque est atteint : " + file +
                   " n'a pas pu être enregistré. Supprimez des fichiers dont vous n'avez plus "
                   "besoin ou enregistrez sur un autre disque.";
        case EISDIR:
            return file + " est un dossier. Choisissez un autre nom de fichier.";
        case ENOTDIR:
            return "Le chemin " + file +
                   " passe par un fichier comme s'il s'agissait d'un dossier. Choisissez un "
                   "autre dossier.";
        case ENAMETOOLONG:
            return "Le nom " + file +
                   " est trop long pour le système. Choisissez un nom plus court.";
        case EEXIST:
            return file +
                   " n'a pas pu être créé : un élément du même nom existe déjà. Choisissez un "
                   "autre nom.";
        default:
            return failure_of_the_system(error_number, file, "enregistré");
    }
}

}  // namespace

std::string system_error_message(int error_number, const std::filesystem::path& path,
                                 FileAction action) {
    const std::string file = quoted(path);
    return action == FileAction::read ? reading_message(error_number, file)
                                      : writing_message(error_number, file);
}

void throw_system_error(int error_number, const std::filesystem::path& path, FileAction action) {
    throw Error(system_error_message(error_number, path, action));
}

void FileDescriptor::reset(int fd) noexcept {
    // Descriptor 0 is valid, hence >= 0. Being handed the number already held must not close it,
    // or the object would keep a closed descriptor.
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

int FileDescriptor::close() noexcept {
    // Released before closing, so the destructor cannot close the same number a second time, when
    // it might already belong to another open file.
    const int fd = release();
    // Holding nothing counts as success. An interrupted close is not retried, for the same reason:
    // the number may have been reused by then.
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

FileDescriptor open_descriptor(const std::filesystem::path& path, int flags, mode_t mode) {
    int fd;
    do {
        // O_CLOEXEC is set in the open itself, so no moment exists when a program started from
        // another thread could inherit the descriptor. The mode matters just when the flags create
        // a file.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

void require_regular_file(const std::filesystem::path& path,
                          std::string (*missing)(const std::filesystem::path& path),
                          std::string (*not_regular)(const std::filesystem::path& path)) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        // stat follows links, so a link whose target is gone also ends here with the caller's own
        // message.
        if (errno == ENOENT)
            throw Error(missing(path));
        throw_system_error(errno, path, FileAction::read);
    }
    // stat succeeded, so errno says nothing about a folder; EISDIR is passed by hand to get the
    // matching sentence.
    if (S_ISDIR(status.st_mode))
        throw_system_error(EISDIR, path, FileAction::read);
    if (!S_ISREG(status.st_mode))
        throw Error(not_regular(path));
}

std::string read_whole_file(const std::filesystem::path& path, const WholeFileLimits& limits) {
    struct stat status;
    // Checked by name before opening, because merely opening a pipe or a device can block or have
    // effects.
    if (::stat(path.c_str(), &status) != 0)
        throw_system_error(errno, path, FileAction::read);
    if (S_ISDIR(status.st_mode))
        throw_system_error(EISDIR, path, FileAction::read);
    if (!S_ISREG(status.st_mode))
        throw Error(limits.not_regular(path));
    // Non-blocking: a pipe put at the name since the check must not hold the reader.
    FileDescriptor fd = open_descriptor(path, O_RDONLY | O_NONBLOCK);
    if (!fd.is_open())
        throw_system_error(errno, path, FileAction::read);
    // Asks again through the descriptor: the name may have come to mean another file since the
    // first check, and this status describes the one that will be read. It also overwrites the
    // earlier size.
    if (::fstat(fd.get(), &status) != 0)
        throw_system_error(errno, path, FileAction::read);
    if (!S_ISREG(status.st_mode))
        throw Error(limits.not_regular(path));
    // A file of exactly max_bytes is accepted. The check comes before the reserve below, which
    // keeps that allocation within the limit.
    if (static_cast<std::uintmax_t>(status.st_size) > limits.max_bytes)
        throw Error(limits.too_large(path));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal before any data arrived is no failure, so the read is simply repeated; this
        // test must precede the general one.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw_system_error(errno, path, FileAction::read);
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The reported size is not relied on: a file may grow while being read, or report 0 and
        // still have content, as those under /proc do. Memory use stays within max_bytes plus one
        // buffer of content.
        if (bytes.size() > limits.max_bytes)
            throw Error(limits.too_large(path));
    }
    return bytes;
}

}  // namespace notagrille
