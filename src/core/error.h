#pragma once

#include <stdexcept>
#include <string>

namespace notagrille {

// A failure whose what() is the message shown to the user, in French: the program's own checks,
// and system failures turned into a sentence that names the file (system_error.h).
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace notagrille
