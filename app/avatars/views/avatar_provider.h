#pragma once

#include "zq_api/profile.h"
#include "zq_scenes/image_stream.h"

namespace zq {

// A person's picture as an image source, for places that need an image rather than a view (the
// spark show's sender): the picture at the profile's "https://" address (no fallback of its own),
// a 512 × 512 still drawing of a drawn person or animal, or the shipped character picture.
ImageProvider avatarProvider(const Profile &profile);

} // namespace zq
