#pragma once

// Internal to zq_motion: the prop the body painters draw themselves.

namespace zq {

class Painter;

// The blanket over the body and under the arms; each body painter draws it while the rig holds
// the prop "blanket".
void _blanket(const Painter &painter);

} // namespace zq
