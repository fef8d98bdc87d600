#include "core/student_import.h"

#include "core/error.h"

// Placeholder bodies: this module is being written.

namespace notagrille {

ImportResult import_students(const std::filesystem::path&) { throw Error("pas encore disponible"); }

}  // namespace notagrille
