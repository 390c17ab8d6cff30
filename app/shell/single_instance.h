#pragma once

#include <QCoroTask>

#include <functional>

namespace zq {

class Timers;

// Claims the app's loopback port for this copy: every client of the claim is greeted, and a "show"
// from it runs `onShow`. When another copy holds the port, it is asked to come to the front and
// `exit(0)` ends this one. Answers true whenever start-up goes on, also when a foreign program
// holds the port. The listening socket lives until the process ends.
QCoro::Task<bool> claimSingleInstance(quint16 port, std::function<void()> onShow, Timers &timers,
                                      std::function<void(int)> exit);

} // namespace zq
