#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace notagrille {

// A failure whose what() is the message shown to the user, in French: the program's own checks,
// and system failures turned into a sentence that names the file (system_error.h).
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* OUT_OF_MEMORY_MESSAGE =
    "Mémoire insuffisante : l'opération a été abandonnée. Fermez d'autres programmes ou "
    "fenêtres, puis réessayez.";

// The message shown for a failure caught where a command ends: an Error's own, the teacher's
// words when memory ran out (a request too large to hold is that too).
inline std::string message_of_failure(const std::exception& failure) {
    if (dynamic_cast<const std::bad_alloc*>(&failure) ||
        dynamic_cast<const std::length_error*>(&failure))
        return OUT_OF_MEMORY_MESSAGE;
    return failure.what();
}

}  // namespace notagrille
