#pragma once

namespace zq {

// Hands the pages of freed memory back to the system. The C library keeps what was freed for later
// allocations, so after a large piece of work lets go of tens of megabytes (a spark's pictures at
// the window's size) the process would keep them resident. A few milliseconds; call it after
// such work ends, never per frame.
void returnFreedMemory();

} // namespace zq
