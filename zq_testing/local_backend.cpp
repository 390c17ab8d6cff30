/*
 * Runs the backend program as a child process on the loopback address and gives tests blocking
 * calls to it. The constructor settles the data folder and starts the process, whose standard
 * output tells the port that the URLs are then built from. The auth and relay calls all end in
 * request(), while e-mailed codes are read straight from the outbox folder inside the data folder.
 * Port and data folder outlive stop() and kill(), so a later start() resumes with the same data
 * and, if it can, the same address. Plain calls hand back the HTTP status for the test to judge,
 * whereas the helpers that set up users, profiles and friendships throw when a step fails.
 */
#include "zq_testing/local_backend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

namespace zq::testing {

namespace {

// Ends the current step with an exception, so code after a check can rely on the checked
// condition.
[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// One manager serves all backends of the test program. It is created at the first request, when
// the application object must already exist, and it is not deleted, so no destructor of it runs at
// exit after that object is gone.
QNetworkAccessManager &network()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager();
        // Redirects are handed back instead of followed: completeProviderSignIn needs the 302 or
        // 303 reply itself to read its location header.
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return *manager;
}

struct Mail {
    QString to;
    QString body;
};

// Splits a mail at its first blank line into headers and body. In "To: ann\n\nhi" the split is at
// 7, so the headers are "To: ann" and the body starts at 9 with "hi". A file that cannot be opened
// gives an empty Mail, whose recipient matches no real address.
Mail readMail(const QString &path)
{
    Mail mail;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return mail;
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype split = text.indexOf(QStringLiteral("\n\n"));
    // Without a blank line split is -1, and left(-1) returns the whole text, so the recipient is
    // still found while the body stays empty.
    for (const QString &line : text.left(split).split(u'\n')) {
        if (line.startsWith(QStringLiteral("To: ")))
            mail.to = line.mid(4).trimmed();
    }
    mail.body = split < 0 ? QString() : text.mid(split + 2);
    return mail;
}

// The outbox's files, oldest first (their names sort in sending order).
QStringList mailFiles(const QString &folder)
{
    QDir dir(folder);
    QStringList out;
    // entryList returns bare names, hence the join with the folder. A folder that does not exist
    // yet gives an empty list, which callers see as no mail.
    for (const QString &name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
        out.append(dir.filePath(name));
    return out;
}

} // namespace

// Header names are compared without regard to case, as HTTP requires. The first match wins, and a
// missing header looks the same as one with an empty value.
QByteArray HttpResult::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Returns once the backend has announced its port, or throws. A folder made here is removed
// together with this object; one passed in through the options is left in place for the caller.
LocalBackend::LocalBackend(LocalBackendOptions options)
    : _options(std::move(options))
{
    if (_options.dataDir.isEmpty()) {
        _temp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zq-backend-XXXXXX"));
        if (!_temp->isValid())
            fail(QStringLiteral("LocalBackend: no temporary folder"));
        _dataDir = _temp->path();
    } else {
        _dataDir = _options.dataDir;
    }
    start();
}

// Stops the process before the members go, so the backend is no longer writing when the temporary
// folder is deleted. Exceptions are swallowed because one leaving a destructor would end the test
// program.
LocalBackend::~LocalBackend()
{
    try {
        stop();
    } catch (...) {
    }
}

QString LocalBackend::program()
{
    // The environment variable is read on each call and wins over the path compiled in. Set but
    // empty, it counts as not set.
    const QByteArray fromEnv = qgetenv("ZQ_BACKEND_EXE");
    return fromEnv.isEmpty() ? QStringLiteral(ZQ_BACKEND_EXE) : QString::fromLocal8Bit(fromEnv);
}

// The port is known only after start() and may differ after a restart, so ask again for this URL
// and those built on it instead of keeping a copy.
QString LocalBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

QString LocalBackend::authUrl() const
{
    return baseUrl() + QStringLiteral("/auth/v1");
}

QString LocalBackend::relayUrl() const
{
    return baseUrl() + QStringLiteral("/functions/v1/relay");
}

QString LocalBackend::publishableKey() const
{
    return QStringLiteral(ZQ_BACKEND_PUBLISHABLE_KEY);
}

QString LocalBackend::dataDir() const
{
    return _dataDir;
}

bool LocalBackend::running() const
{
    return _process && _process->state() == QProcess::Running;
}

// Reads one field of the process's Linux status file in bytes. For "VmRSS" a line "VmRSS:  2048
// kB" is cut to "2048 kB", then to 2048, and returned as 2097152. The result is 0 when the backend
// is not running, the file cannot be read or the field is absent, so a test should not take 0 for
// a measurement.
qint64 LocalBackend::memory(const QByteArray &field) const
{
    if (!running())
        return 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(_process->processId()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon makes the whole field name match, not just its beginning.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024; // stated in kB
    }
    return 0;
}

// Writing 5 to clear_refs makes Linux reset the peak resident size (VmHWM) to the present size, so
// a later memory("VmHWM") covers just the work in between. With no running backend the path names
// process 0, which has no folder there, and nothing happens.
void LocalBackend::resetPeakMemory() const
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(running() ? _process->processId() : 0));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Launches the backend and waits until it prints the port it listens on; does nothing if it
// already runs. After a stop() on port 40123 the first attempt asks for 40123 again, so addresses
// held by a test stay good. If that fails, the second attempt asks for port 0 and takes the port
// the backend reports.
void LocalBackend::start()
{
    if (running())
        return;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const quint16 wanted = attempt == 0 ? _port : 0;
        // Each attempt gets a new process object, which also discards the one left from a failed
        // attempt.
        _process = std::make_unique<QProcess>();
        _process->setProgram(program());
        QStringList arguments{QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("--port"), QString::number(wanted),
                              QStringLiteral("--data"), _dataDir,
                              QStringLiteral("--token-lifetime"), QString::number(_options.tokenLifetime),
                              QStringLiteral("--hold"), QString::number(_options.hold),
                              QStringLiteral("--zorli-allowance"), QString::number(_options.zorliAllowance),
                              QStringLiteral("--apikey"), publishableKey()};
        if (!_options.standardPasswordCost)
            arguments << QStringLiteral("--hash-cost") << QStringLiteral("test");
        // Zero or less leaves the argument out, and with it the choice to the backend.
        if (_options.connectionsPerPeer > 0)
            arguments << QStringLiteral("--connections-per-peer") << QString::number(_options.connectionsPerPeer);
        _process->setArguments(arguments);
        // Appending keeps the output of earlier runs and of a failed first attempt in one log.
        // Standard output must stay a pipe, since the port is read from it below.
        _process->setStandardErrorFile(QDir(_dataDir).filePath(QStringLiteral("backend.log")), QIODevice::Append);
        _process->start();
        if (!_process->waitForStarted(10000))
            fail(QStringLiteral("LocalBackend: could not start ") + program());
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        // Allows 15 seconds in all but waits at most 100 ms at a time, so a process that exits
        // early is noticed soon. Text already read is searched before the state is checked.
        while (timer.elapsed() < 15000) {
            const auto match = listening.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                _port = static_cast<quint16>(match.captured(1).toUInt());
                return;
            }
            if (_process->state() != QProcess::Running)
                break;
            _process->waitForReadyRead(100);
            out += _process->readAllStandardOutput();
        }
        _process->kill();
        _process->waitForFinished(5000);
        // A failure with port 0 cannot be blamed on a taken port, so another attempt would merely
        // repeat it.
        if (wanted == 0)
            break;
    }
    fail(QStringLiteral("LocalBackend: the backend did not start; see ") + QDir(_dataDir).filePath(QStringLiteral("backend.log")));
}

// Asks the backend to end and gives it 10 seconds to finish its work before killing it. May be
// called repeatedly, and keeps the port and data folder for a later start().
void LocalBackend::stop()
{
    if (!_process)
        return;
    if (_process->state() != QProcess::NotRunning) {
        _process->terminate();
        if (!_process->waitForFinished(10000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    _process.reset();
}

// Ends the backend without warning, as a crash would, so it gets no chance to finish what it was
// writing. What is already in the data folder stays for the next start().
void LocalBackend::kill()
{
    if (!_process)
        return;
    _process->kill();
    _process->waitForFinished(5000);
    _process.reset();
}

// Goes through the outbox from the newest mail back and returns the first code sent to this
// address, so a repeated request yields the latest one. Mails without a code are passed over. The
// code stays a string because "042137" would lose its leading zero as a number. Empty when nothing
// fits.
QString LocalBackend::latestCode(const QString &email) const
{
    static const QRegularExpression code(QStringLiteral("code is (\\d{6})"));
    const QStringList files = mailFiles(QDir(_dataDir).filePath(QStringLiteral("outbox")));
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        const Mail mail = readMail(*it);
        if (mail.to.compare(email.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        const auto match = code.match(mail.body);
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

// Counts all mails to the address, whether or not they carry a code.
int LocalBackend::mailCount(const QString &email) const
{
    int count = 0;
    for (const QString &path : mailFiles(QDir(_dataDir).filePath(QStringLiteral("outbox"))))
        count += readMail(path).to.compare(email.trimmed(), Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

// Sends one request and blocks until the reply or the timeout. The local event loop keeps running
// meanwhile, so timers and signals of this thread can fire during the call.
HttpResult LocalBackend::request(const QByteArray &method, const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                                 const QByteArray &body, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = network().sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // With the loop as its context, the timer is dropped when the loop is destroyed, so it cannot
    // fire into a later call.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    HttpResult result;
    // Still unfinished here means the time ran out. The caller gets a result with nothing filled
    // in, and the late reply is cancelled.
    if (!reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        return result;
    }
    // When no HTTP answer came at all, such as on a refused connection, the attribute is missing
    // and the status becomes 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        result.headers.append(pair);
    // A body that is not a JSON object, for example an array or a page of HTML, leaves json empty
    // and is available in body alone.
    const QJsonDocument doc = QJsonDocument::fromJson(result.body);
    if (doc.isObject())
        result.json = doc.object();
    reply->deleteLater();
    return result;
}

// Each call carries the publishable key, and a bearer token only if one is given. An empty body
// object is still sent, as "{}". The path may include a query, as signIn's does.
HttpResult LocalBackend::auth(const QByteArray &method, const QString &path, const QJsonObject &body, const QString &bearer)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"apikey", publishableKey().toUtf8()}, {"Content-Type", "application/json"}};
    if (!bearer.isEmpty())
        headers.append({"Authorization", "Bearer " + bearer.toUtf8()});
    return request(method, authUrl() + u'/' + path, headers, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpResult LocalBackend::relayToken(const QString &token, const QByteArray &method, const QString &path, const QByteArray &body,
                                    const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QList<QPair<QByteArray, QByteArray>> all{{"Authorization", "Bearer " + token.toUtf8()},
                                             {"Content-Type", "application/json"},
                                             {"Accept", "application/json"},
                                             {"X-ZQ-Capabilities", "partner-greetings-v1,library-v2"},
                                             {"X-ZQ-Platform", "macos"}};
    // The caller's headers override the defaults by name, ignoring case: {"accept", "text/plain"}
    // changes the Accept entry instead of adding a second one. In the same way a test can replace
    // the Authorization made from the token.
    for (const auto &pair : headers) {
        bool replaced = false;
        for (auto &existing : all) {
            if (existing.first.compare(pair.first, Qt::CaseInsensitive) == 0) {
                existing.second = pair.second;
                replaced = true;
            }
        }
        if (!replaced)
            all.append(pair);
    }
    return request(method, relayUrl() + u'/' + path, all, body);
}

HttpResult LocalBackend::relay(const TestUser &user, const QByteArray &method, const QString &path, const QJsonObject &body,
                               const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // GET and DELETE drop the given body; other methods send it, even when empty, as "{}". The
    // comparison is case-sensitive, so method names must be in capitals.
    const QByteArray bytes = method == "GET" || method == "DELETE" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return relayToken(user.accessToken, method, path, bytes, headers);
}

// Goes through the real sign-up: register the address, take the code from the outbox, verify it.
// The verify reply already holds a session, so the returned user can make calls without signIn().
TestUser LocalBackend::createUser(const QString &email, const QString &password)
{
    // Numbered through the whole test program rather than by the free port: a test names the same
    // people in every run, so its pictures repeat, and two backends of one program never share one.
    static int numbered = 0;
    TestUser user;
    user.email = email.isEmpty() ? QStringLiteral("user%1@example.test").arg(++numbered) : email;
    user.password = password.isEmpty() ? QStringLiteral("correct horse battery") : password;
    const HttpResult signup = auth("POST", QStringLiteral("signup"),
                                   {{QStringLiteral("email"), user.email}, {QStringLiteral("password"), user.password}});
    if (signup.status != 200)
        fail(QStringLiteral("LocalBackend: sign-up failed: ") + QString::fromUtf8(signup.body));
    // Read once without waiting, so the mail must be in the outbox by the time sign-up answers. If
    // it is not, the code is empty and goes into the verify request that way.
    const QString code = latestCode(user.email);
    const HttpResult verified = auth("POST", QStringLiteral("verify"),
                                     {{QStringLiteral("email"), user.email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), QStringLiteral("signup")}});
    if (verified.status != 200)
        fail(QStringLiteral("LocalBackend: verify failed: ") + QString::fromUtf8(verified.body));
    user.session = verified.json;
    // A field missing from the reply becomes an empty string or 0 here rather than an error.
    user.accessToken = verified.json.value(QStringLiteral("access_token")).toString();
    user.refreshToken = verified.json.value(QStringLiteral("refresh_token")).toString();
    user.expiresAt = verified.json.value(QStringLiteral("expires_at")).toDouble();
    user.id = verified.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    return user;
}

// Opens a new session with the stored password. The result is a copy with fresh tokens and the
// same id, address and password; the user passed in keeps its old session.
TestUser LocalBackend::signIn(const TestUser &user)
{
    const HttpResult reply = auth("POST", QStringLiteral("token?grant_type=password"),
                                  {{QStringLiteral("email"), user.email}, {QStringLiteral("password"), user.password}});
    if (reply.status != 200)
        fail(QStringLiteral("LocalBackend: sign-in failed: ") + QString::fromUtf8(reply.body));
    TestUser out = user;
    out.session = reply.json;
    out.accessToken = reply.json.value(QStringLiteral("access_token")).toString();
    out.refreshToken = reply.json.value(QStringLiteral("refresh_token")).toString();
    out.expiresAt = reply.json.value(QStringLiteral("expires_at")).toDouble();
    return out;
}

void LocalBackend::registerProfile(const TestUser &user, const QString &name)
{
    const QJsonObject avatar{{QStringLiteral("character"), QStringLiteral("human-1")},
                             {QStringLiteral("style"), 0},
                             {QStringLiteral("traits"), QJsonObject{}}};
    const HttpResult reply = relay(user, "POST", QStringLiteral("v2/register"),
                                   {{QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Friend") : name}, {QStringLiteral("avatar"), avatar}});
    if (reply.status != 200)
        fail(QStringLiteral("LocalBackend: register failed: ") + QString::fromUtf8(reply.body));
}

// The order matters: registering needs the access token that createUser brings.
TestUser LocalBackend::createRegisteredUser(const QString &name, const QString &email)
{
    TestUser user = createUser(email);
    registerProfile(user, name);
    return user;
}

// Lets a ask and b accept. Requests waiting for a's own answer are skipped, because b cannot
// accept those.
void LocalBackend::makeFriends(const TestUser &a, const TestUser &b)
{
    const HttpResult asked = relay(a, "POST", QStringLiteral("v2/friends"), {{QStringLiteral("email"), b.email}, {QStringLiteral("partner"), false}});
    if (asked.status != 200)
        fail(QStringLiteral("LocalBackend: friend request failed: ") + QString::fromUtf8(asked.body));
    for (const QJsonValue &request : asked.json.value(QStringLiteral("requests")).toArray()) {
        const QJsonObject object = request.toObject();
        if (object.value(QStringLiteral("direction")).toString() != QLatin1String("outgoing"))
            continue;
        const HttpResult answered = relay(b, "POST", QStringLiteral("v2/requests"),
                                          {{QStringLiteral("id"), object.value(QStringLiteral("id")).toString()},
                                           {QStringLiteral("decision"), QStringLiteral("accept")}});
        // A refusal is not fatal, since a may have open requests to other people as well; the loop
        // goes on to the next one. The first accepted request ends the call.
        if (answered.status == 200)
            return;
    }
    // Asking back also accepts; this covers a request that was already answered.
    for (const QJsonValue &friendValue : asked.json.value(QStringLiteral("connections")).toArray()) {
        // Looks in a's reply to the request, not in a fresh one, so this finds a friendship that
        // existed once a had asked.
        if (friendValue.toObject().value(QStringLiteral("id")).toString().compare(b.id, Qt::CaseInsensitive) == 0)
            return;
    }
    fail(QStringLiteral("LocalBackend: the friend request could not be accepted"));
}

// Plays the browser's part in a sign-in by e-mail code: open the page, post the address, post the
// code, and return the address the backend redirects to without visiting it. If the first request
// is already answered with a redirect, that target is returned at once.
QString LocalBackend::completeProviderSignIn(const QString &authorizeUrl, const QString &email)
{
    // Expects type, name and value in exactly this order and spacing; a hidden field written
    // differently is left out of the posted form.
    static const QRegularExpression input(QStringLiteral("<input type=\"hidden\" name=\"([^\"]+)\" value=\"([^\"]*)\">"));
    const auto fields = [](const QByteArray &html) {
        QUrlQuery form;
        auto it = input.globalMatch(QString::fromUtf8(html));
        while (it.hasNext()) {
            const auto match = it.next();
            QString value = match.captured(2);
            // The ampersand must be decoded last. "&amp;lt;" stands for the text "&lt;", but
            // decoding it first would leave "&lt;" for the next step to turn into "<".
            value.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            // QUrlQuery expects its items already encoded. Unencoded, the plus in "a+b" would
            // reach the server as it is and be read as a space; encoded, it is sent as "a%2Bb".
            form.addQueryItem(match.captured(1), QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        return form;
    };
    const HttpResult page = request("GET", authorizeUrl);
    if (page.status == 302 || page.status == 303)
        return QString::fromUtf8(page.header("location"));
    if (page.status != 200)
        fail(QStringLiteral("LocalBackend: the sign-in page failed: ") + QString::fromUtf8(page.body));
    const QString formUrl = authUrl() + QStringLiteral("/authorize");
    const QList<QPair<QByteArray, QByteArray>> formType{{"Content-Type", "application/x-www-form-urlencoded"}};
    QUrlQuery first = fields(page.body);
    first.addQueryItem(QStringLiteral("email"), QString::fromLatin1(QUrl::toPercentEncoding(email)));
    first.addQueryItem(QStringLiteral("action"), QStringLiteral("email"));
    const HttpResult codePage = request("POST", formUrl, formType, first.query(QUrl::FullyEncoded).toUtf8());
    if (codePage.status != 200)
        fail(QStringLiteral("LocalBackend: the e-mail step failed: ") + QString::fromUtf8(codePage.body));
    // Takes the hidden fields from the second page, so values the backend changed between the
    // steps are sent back as it last gave them.
    QUrlQuery second = fields(codePage.body);
    // Must come after the e-mail step has been posted, because that step sends the code; read
    // earlier, this could pick up one from a previous sign-in.
    second.addQueryItem(QStringLiteral("code"), latestCode(email));
    second.addQueryItem(QStringLiteral("action"), QStringLiteral("code"));
    const HttpResult done = request("POST", formUrl, formType, second.query(QUrl::FullyEncoded).toUtf8());
    if (done.status != 303)
        fail(QStringLiteral("LocalBackend: the code step failed: ") + QString::fromUtf8(done.body));
    return QString::fromUtf8(done.header("location"));
}

} // namespace zq::testing
