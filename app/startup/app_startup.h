#pragma once

#include "app/app_services.h"
#include "app/startup/app_environment.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zq {

// Start-up: builds every long-lived service once, in its fixed order, wires their callbacks, runs
// the root view and starts the account session. The services live as long as this object, which
// lives until the process ends.
class AppStartup {
public:
    explicit AppStartup(AppEnvironment environment);
    ~AppStartup();
    AppStartup(const AppStartup &) = delete;
    AppStartup &operator=(const AppStartup &) = delete;

    // The steps, one after another. A failing step ends start-up there and raises; `step()` then
    // names it.
    QCoro::Task<void> run();
    // Runs the steps; a failure is logged and printed with its step's name and ends the process
    // with status 1.
    QCoro::Task<void> runOrExit();

    const AppServices &services() const { return _services; }
    const AppEnvironment &environment() const { return _environment; }
    // The step running now, or the one that failed.
    const QString &step() const { return _step; }
    bool finished() const { return _finished; }
    // The process was asked to end (a second copy handed over, or a step failed).
    bool ended() const { return _ended; }

    // The window's and the system's hooks, as start-up wires them.
    QCoro::Task<void> closeHook();
    QCoro::Task<void> minimiseHook();
    QCoro::Task<void> reopenHook(bool flag);
    void deactivatedHook();
    QCoro::Task<void> exitRequestHook();
    QCoro::Task<void> quitAction();

private:
    struct Parts;

    // The steps of run(), in their order; each names itself in step() while it runs.
    void _lendEnvironment();
    QCoro::Task<void> _claimOneCopy();
    void _watchPower();
    void _readSharedData();
    void _startAccount();
    void _readRulesAndPreferences();
    QCoro::Task<void> _startAssistant();
    void _startAvatars();
    void _startEncryption();
    void _followSession();
    void _startUpdater();
    void _startAlerts();
    void _hearArrivals();
    void _startReminders();
    void _makeTray();
    void _makeWindow();
    void _startWatchParty();
    void _runRootView();
    QCoro::Task<void> _startCompanion();
    void _listenToWindow();
    QCoro::Task<void> _startSession();

    void _exit(int status);
    void _log(const QString &line) const;

    AppEnvironment _environment;
    std::unique_ptr<Parts> _parts;
    AppServices _services;
    QString _step;
    bool _finished = false;
    bool _ended = false;
};

} // namespace zq
