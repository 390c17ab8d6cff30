#pragma once

#include <QString>

namespace zq {

// For a log line inside a catch block: what the exception being handled says, or that it said
// nothing; empty outside a catch block.
QString failureText();

} // namespace zq
