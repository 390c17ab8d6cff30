// What the assistant reads from outside: a model service's answer (any kind, any status) and the
// reply text it then tidies, and a stored chat history. decode gives a non-blank text or a
// ZorliError and nothing else; clean keeps to its word limit; a history never holds more than
// it read, and every line it keeps writes back the same.

#include "fuzz/fuzz_support.h"
#include "zq_zorli/prefs_chat.h"
#include "zq_zorli/zorli_error.h"
#include "zq_zorli/zorli_providers.h"
#include "zq_zorli/zorli_rules.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdlib>

using namespace zq;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // First byte: what is read (low two bits: the service; bit 2 on: a stored history instead);
    // second byte: the status class and code.
    if (size < 2)
        return 0;
    const QString text = fuzz::textOf(data + 2, size - 2);
    if (data[0] & 4) {
        const QList<ZorliMessage> lines = PrefsChat::read(text);
        for (const ZorliMessage &line : lines) {
            const std::optional<ZorliMessage> again = ZorliMessage::fromJson(QJsonDocument::fromJson(line.toJson()).object());
            if (!again || again->text != line.text || again->date != line.date || again->draftState != line.draftState)
                std::abort();
        }
        return 0;
    }
    static const ZorliProviderKind kinds[] = {ZorliProviderKind::hosted, ZorliProviderKind::openai,
                                              ZorliProviderKind::anthropic, ZorliProviderKind::gemini};
    static const int statuses[] = {200, 200, 200, 200, 201, 302, 401, 402, 403, 429, 500, 503};
    const int status = statuses[data[1] % (sizeof statuses / sizeof *statuses)];
    try {
        const ZorliReply reply = ZorliProviders::decode(kinds[data[0] & 3], text, status);
        if (status != 200 || reply.text.trimmed().isEmpty())
            std::abort();
        const int limit = 1 + data[1] % 60;
        const QString cleaned = ZorliRules::clean(reply.text, limit);
        static const QRegularExpression space(QStringLiteral("\\s+"));
        if (cleaned.split(space, Qt::SkipEmptyParts).size() > limit)
            std::abort();
    } catch (const ZorliError &error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
