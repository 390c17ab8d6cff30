#pragma once

#include <QString>

namespace zq {

// The time-zone name sent with a birthday, from the computer's offset from UTC in seconds: "UTC",
// "Asia/Kolkata" for +5:30, an "Etc/GMT" name (sign reversed) for a whole-hour offset, and "UTC"
// for any other offset with minutes.
QString birthdayZone(int offsetSeconds);

} // namespace zq
