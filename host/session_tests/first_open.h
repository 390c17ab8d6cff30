#pragma once

namespace zq::testing {

class WatcherThread;

// A signed-in app of this process that lives on the desktop, opened as its panel from the tray
// the first time on this computer: the new recovery key is confirmed saved and the name friends
// see is kept. False, with the step on standard error, when a step did not come.
bool openFromTrayPastTheFirstPrompts(WatcherThread &tray);
// The same prompts once the app is open: the recovery key confirmed saved, the name kept.
bool pastTheFirstPrompts();

} // namespace zq::testing
