#pragma once

#include <stdexcept>
#include <string>

namespace notagrille {

// A failure whose what() is the message shown to the user, in French for the program's own
// checks, or the platform's own text for system failures.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace notagrille
