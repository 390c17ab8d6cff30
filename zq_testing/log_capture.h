#pragma once

// zq::testing::LogCapture: every line the zq.* categories log while it lives, at every level, for
// tests that check what a developer would read and that nothing secret is in it.
//
//   zq::testing::LogCapture log;
//   ... the code under test ...
//   EXPECT_TRUE(log.contains("refused"));
//   EXPECT_FALSE(log.contains(token));

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace zq::testing {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // Whether any line holds the text.
    bool contains(const QString &text) const;

private:
    static void _handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable QMutex _mutex;
    QStringList _lines;
    QtMessageHandler _previous = nullptr;
};

} // namespace zq::testing
