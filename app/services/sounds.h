#pragma once

#include <QCoroTask>

namespace zq {

// The short message sound. Implementations absorb their own failures.
class Sounds {
public:
    virtual ~Sounds() = default;
    virtual QCoro::Task<void> pop() = 0;
};

} // namespace zq
