// Our browser extension in a real headless Chromium, against the real bridge: a loopback test page
// plays a generated video; the extension reports it and obeys the bridge's commands. Chromium is
// kept off every address outside the loopback.

#include "zq_watch/browser_bridge.h"

#include "zq_core/clock.h"
#include "zq_core/timers.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zq;
using zq::testing::pumpUntil;

namespace {

// The listener turns a volume change into a request to /volume, which is how the test learns the
// video's own volume without reaching into the tab. The script itself never sets the volume, so a
// report means something outside the page changed it.
const QByteArray page = R"(<!doctype html>
<html><head><title>Couch Test Film</title></head>
<body>
<video id="film" src="/clip.webm" autoplay playsinline style="width:640px;height:360px"></video>
<script>
  const film = document.getElementById("film");
  film.addEventListener("volumechange", () => fetch("/volume?v=" + film.volume));
</script>
</body></html>
)";

// Serves the page, the video (with byte ranges) and takes the page's volume reports.
class TestSite : public QObject {
public:
    explicit TestSite(QByteArray video) : _video(std::move(video))
    {
        // Port 0 lets the system pick a free one; port() tells which, and the page's address is
        // built from it.
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    quint16 port() const { return _server.serverPort(); }
    QStringList volumes;

private:
    // A request may arrive in pieces, so its bytes gather per socket until the blank line that
    // ends the head. A GET has no body, so the answer can go out right then, and the connection
    // closes after it.
    void serve(QTcpSocket *socket)
    {
        QByteArray &head = _heads[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        QByteArray range;
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("range:"))
                range = line.mid(6).trimmed();
        // This ends the life of the head reference, which points into the hash. The lines and the
        // range are copies and stay usable.
        _heads.remove(socket);
        // A request line without a second word gives an empty path, which ends in the 404 below.
        const QUrl url(QString::fromLatin1(request.value(1)));
        QByteArray status = "200 OK";
        QByteArray type = "text/html; charset=utf-8";
        QByteArray body;
        QByteArray extra;
        if (url.path() == QLatin1String("/")) {
            body = page;
        } else if (url.path() == QLatin1String("/clip.webm")) {
            type = "video/webm";
            qint64 from = 0;
            qint64 to = _video.size() - 1;
            // Both ends are inclusive and the second may be missing: "bytes=100-" runs to the last
            // byte, and an end past the video is pulled back to it.
            if (range.startsWith("bytes=")) {
                const QList<QByteArray> ends = range.mid(6).split('-');
                from = ends.value(0).toLongLong();
                if (!ends.value(1).isEmpty())
                    to = std::min(to, ends.value(1).toLongLong());
                status = "206 Partial Content";
                extra = "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/"
                    + QByteArray::number(_video.size()) + "\r\n";
            }
            // The + 1 is there because the end is inclusive: 0 to 99 is 100 bytes. Without a range
            // this is the whole video.
            body = _video.mid(from, to - from + 1);
            extra += "Accept-Ranges: bytes\r\n";
        } else if (url.path() == QLatin1String("/volume")) {
            volumes.append(QUrlQuery(url).queryItemValue(QStringLiteral("v")));
            status = "204 No Content";
        } else {
            status = "404 Not Found";
        }
        // Every line in extra brings its own line end, so the blank line after it closes the head
        // whether extra is empty or not.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n" + extra + "\r\n" + body);
        // Qt closes only after the written bytes have gone out, so the body is not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    QByteArray _video;
    QHash<QTcpSocket *, QByteArray> _heads;
};

// One plain GET on the loopback; the body, or nothing.
QByteArray fetch(quint16 port, const QString &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
        return {};
    socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    // The end of the reply is the peer closing the connection, as the request asks; Content-Length
    // is not looked at. After 5 s whatever has arrived is used.
    pumpUntil([&] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    // Picks up bytes that came in together with the close.
    reply += socket.readAll();
    const qsizetype start = reply.indexOf("\r\n\r\n");
    return start < 0 ? QByteArray() : reply.mid(start + 4);
}

// Our extension, with the test page's origin added to where its content script runs.
QString copyExtension(const QString &into)
{
    const QDir source(zq::testing::sourceDir() + QStringLiteral("/assets/extension"));
    QDir().mkpath(into);
    // Only files directly in the folder are copied, so an extension file in a subfolder would be
    // absent here.
    for (const QString &name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), into + u'/' + name);
    QFile file(into + QStringLiteral("/manifest.json"));
    file.open(QIODevice::ReadOnly);
    QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // Qt's JSON values are copies, so the changed list has to be put back level by level: matches
    // into the first script, that into the list, the list into the manifest. Only the first
    // content script gets the extra origin.
    QJsonArray scripts = manifest.value("content_scripts").toArray();
    QJsonObject first = scripts.first().toObject();
    QJsonArray matches = first.value("matches").toArray();
    // A match pattern without a port covers all ports, which is needed because the site's port is
    // known only at run time.
    matches.append(QStringLiteral("http://127.0.0.1/*"));
    first.insert("matches", matches);
    scripts.replace(0, first);
    manifest.insert("content_scripts", scripts);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(manifest).toJson());
    return into;
}

TEST(ExtensionInChromium, ReportsThePageAndObeysTheBridge)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "Chromium is missing: scripts/bootstrap installs it";
    QFile clip(zq::testing::buildDir() + QStringLiteral("/media/clip_10s.webm"));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    TestSite site(clip.readAll());

    SystemClock clock;
    QtTimers timers;
    BrowserBridge bridge(clock, timers);
    ASSERT_TRUE(zq::testing::runTask(bridge.start())) << "all five bridge ports are taken";

    // Declared before the browser and its guard, so it is destroyed after them and the folder
    // outlives the process that uses it.
    QTemporaryDir scratch;
    const QString extension = copyExtension(scratch.filePath(QStringLiteral("extension")));
    const QString profile = scratch.filePath(QStringLiteral("profile"));
    const QString pageUrl = QStringLiteral("http://127.0.0.1:%1/").arg(site.port());
    // The autoplay policy lets the film start without a click, which the wait for playing relies
    // on. Debugging port 0 makes Chromium choose a free port and write it into the profile, where
    // the last part of the test reads it.
    QStringList arguments{
        QStringLiteral("--headless=new"),
        QStringLiteral("--user-data-dir=") + profile,
        QStringLiteral("--load-extension=") + extension,
        QStringLiteral("--disable-extensions-except=") + extension,
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--autoplay-policy=no-user-gesture-required"),
        QStringLiteral("--remote-debugging-port=0"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--mute-audio"),
        // Nothing may leave the loopback: no name resolves but the loopback's, no background traffic.
        QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--no-pings"),
        QStringLiteral("--disable-domain-reliability"),
        QStringLiteral("--disable-client-side-phishing-detection"),
        QStringLiteral("--password-store=basic"),
        pageUrl,
    };
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox"));
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(chromium, arguments);
    ASSERT_TRUE(browser.waitForStarted(10000));
    // A failed ASSERT returns from the test at once, so the browser is stopped in a guard that
    // runs on every way out. It gets 5 s to end by itself before it is killed.
    const auto stop = qScopeGuard([&] {
        browser.terminate();
        if (!browser.waitForFinished(5000)) {
            browser.kill();
            browser.waitForFinished(5000);
        }
        // The browser's helpers may still write into the profile for a moment after it ended.
        pumpUntil([&] { return QDir(profile).removeRecursively(); }, 5000);
    });

    // Connected, from our own extension.
    ASSERT_TRUE(pumpUntil([&] { return bridge.connected(); }, 10000));
    // Chromium derives an unpacked extension's id from its folder unless the manifest holds a key,
    // so the expected id in a temporary folder depends on that key surviving the copy.
    EXPECT_EQ(bridge.origin(), QStringLiteral("chrome-extension://") + BrowserBridge::allowedExtensions().first());

    ASSERT_TRUE(pumpUntil([&] { return bridge.playing() && bridge.ready(); }, 15000))
        << "ready " << bridge.ready() << " playing " << bridge.playing();
    EXPECT_EQ(bridge.title(), QStringLiteral("Couch Test Film"));
    // In milliseconds: a length from 9800 to 10200 passes.
    EXPECT_NEAR(double(bridge.duration()), 10000.0, 200.0);

    // Paused at 2 s, as the next status shows. The bridge sets its own flags at once, so the
    // tab's answer is told apart by a status after the command.
    int statuses = 0;
    QObject::connect(&bridge, &BrowserBridge::changed, [&] { ++statuses; });
    bridge.command(QStringLiteral("pause"), 2000);
    // Reset after the command, so that changes the bridge signals while taking it do not count.
    // The first one afterwards may still describe the tab before it obeyed, hence the wait for
    // two.
    statuses = 0;
    ASSERT_TRUE(pumpUntil([&] { return statuses >= 2; }, 5000));
    EXPECT_FALSE(bridge.playing());
    EXPECT_NEAR(double(bridge.position()), 2000.0, 100.0);

    // Ducked: the page's own volume falls to 0.35.
    bridge.duck(0.35);
    // Searches all reports rather than the last, since other volumes may be reported around this
    // one.
    EXPECT_TRUE(pumpUntil([&] { return site.volumes.contains(QStringLiteral("0.35")); }, 5000)) << site.volumes.join(u' ').toStdString();

    // Closing the tab: the extension says so, and stays connected.
    QFile activePort(profile + QStringLiteral("/DevToolsActivePort"));
    ASSERT_TRUE(pumpUntil([&] { return activePort.exists(); }, 5000));
    activePort.open(QIODevice::ReadOnly);
    // The first line of the file is the port; what follows it is not needed.
    const quint16 devtools = quint16(activePort.readLine().trimmed().toUInt());
    QString tabId;
    // The list can hold other targets than the tab, such as the extension's own worker, so the
    // page is found by its address. That comparison is exact and needs the slash at the end of
    // pageUrl.
    for (const QJsonValue &target : QJsonDocument::fromJson(fetch(devtools, QStringLiteral("/json/list"))).array())
        if (target.toObject().value("url").toString() == pageUrl)
            tabId = target.toObject().value("id").toString();
    ASSERT_FALSE(tabId.isEmpty());
    // The reply is ignored; whether the tab closed shows in the bridge.
    fetch(devtools, QStringLiteral("/json/close/") + tabId);
    EXPECT_TRUE(pumpUntil([&] { return !bridge.ready(); }, 5000));
    // Checked only after ready has fallen, so it tells the state after the tab is gone.
    EXPECT_TRUE(bridge.connected());
}

} // namespace
