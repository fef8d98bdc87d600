#include "core/platform/system_error.h"

#include <cerrno>

#include "core/base/error.h"

namespace notagrille {

namespace {

std::string quoted(const std::filesystem::path& path) {
    return "« " + path.string() + " »";
}

// Failures of the disk or the system itself, the same whether the file was read or written.
std::string failure_of_the_system(int error_number, const std::string& file, const char* done) {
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

}  // namespace notagrille
