#pragma once

// The app as the host program runs it, in a process of its own that the session benchmark measures,
// steered by one command a line on standard input. Each command is answered with "ok COMMAND" or
// "fail COMMAND: why" once what it asked for shows:
//   companions N   signed in, N friends known and the companions on the desktop
//   open           the app opened as its panel, past the first prompts where they come
//   section NAME   a section of the sidebar (chats, chat, zorli, watch, studio, settings) shown
//   spark          waits for a spark to start ("spark-start"), then for it to end
//   close          the panel put away: the companions alone on the desktop
//   quit           the app ends

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace zq::testing {
struct HostedApp;
}

namespace zq::bench {

class AppUnderBench : public QObject {
    Q_OBJECT
public:
    AppUnderBench();
    ~AppUnderBench() override;

private:
    void readCommands();
    // Empty when done, else why not.
    QString obey(const QByteArray &command, const QByteArray &argument);
    QString companions(int friends);
    QString open();
    QString section(const QByteArray &name);
    QString spark();
    QString close();

    std::unique_ptr<testing::HostedApp> _app;
    QSocketNotifier _input;
    QByteArray _partial;
};

// The main of the process the benchmark measures.
int runAppUnderBench(int argc, char **argv);

} // namespace zq::bench
