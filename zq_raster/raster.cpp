/*
 * Holds one program-wide flag, set outright or by scoped guards.
 */
#include "zq_raster/raster.h"

namespace zq {

namespace {
bool literal = false;
} // namespace

void setLiteralDrawing(bool on)
{
    literal = on;
}

bool literalDrawing()
{
    return literal;
}

LiteralDrawing::LiteralDrawing(bool on) : _was(literal)
{
    literal = on;
}

LiteralDrawing::~LiteralDrawing()
{
    // Nested guards restore correctly only when destroyed in reverse order.
    literal = _was;
}

} // namespace zq
