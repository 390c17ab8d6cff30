// One request as the local backend's HTTP reader takes it off the wire: the head (request line and
// headers, within the size limit), the Content-Length, the path's segments and the query, then the
// body handed to the route group it names, as the signed-in user A unless the request says who.
// "$TOKEN_A" and "$TOKEN_B" stand for the users' tokens.

#include "backend/http_server.h"
#include "fuzz/backend_under_fuzz.h"
#include "fuzz/fuzz_support.h"

#include <QCoreApplication>

using namespace zq;

namespace {

fuzz::BackendUnderFuzz *backendUnderFuzz = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    backendUnderFuzz = new fuzz::BackendUnderFuzz();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::BackendUnderFuzz &backend = *backendUnderFuzz;
    const QByteArray input = backend.withTokens(fuzz::bytesOf(data, size));
    const backend::HttpLimits limits;
    const qsizetype end = input.left(limits.maxHeaderBytes + 4).indexOf("\r\n\r\n");
    if (end < 0)
        return 0;
    backend::RequestHead head = backend::parseRequestHead(input.left(end));
    if (!head.problem.isEmpty())
        return 0;
    backend::HttpRequest &request = head.request;
    (void)request.query(QStringLiteral("q"));
    (void)request.hasQuery(QStringLiteral("grant_type"));
    (void)backend::formDecode(request.rawQuery);
    bool ok = true;
    const QByteArray lengthText = request.header("content-length");
    const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    if (!ok || length < 0 || length > limits.maxBodyBytes || request.hasHeader("transfer-encoding"))
        return 0;
    request.body = input.mid(end + 4, length);
    if (request.body.size() < length)
        return 0; // the reader waits for the rest
    if (!request.hasHeader("authorization"))
        request.headers.append({QByteArrayLiteral("authorization"), QByteArrayLiteral("Bearer ") + backend.tokenA()});
    backend.dispatch(request);
    QCoreApplication::processEvents();
    backend.tick();
    return 0;
}
