#pragma once

namespace zq::kit {

// Drops the texts the kit keeps laid out; SceneSprites::clear() does so with the kept pictures when
// a show ends.
void dropKeptLayouts();

} // namespace zq::kit
