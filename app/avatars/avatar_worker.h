#pragma once

#include "zq_core/avatar_result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace zq {

// The app's one background worker: a pool of a single thread, so a large picture never stalls the
// UI loop and two pictures are never tidied at once. Only the rules text and the picture's bytes
// cross to it, and only the result comes back.
class AvatarWorker {
public:
    // Parses the rules afresh there and normalises the bytes; a failure there (broken rules) comes
    // back as an exception here.
    static QCoro::Task<AvatarResult> normalize(QString specText, QByteArray bytes);
};

} // namespace zq
