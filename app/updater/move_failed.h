#pragma once

#include <stdexcept>

namespace zq {

// Neither Applications folder took the copy.
class MoveFailed : public std::runtime_error {
public:
    MoveFailed() : std::runtime_error("the app could not be copied into Applications") {}
};

} // namespace zq
