#pragma once

#include <QUrl>

namespace zq {

// Hands an address to the program that handles it (the browser, the mail program). Tests give
// their own.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Nothing happens when no program takes it.
    virtual void open(const QUrl &address) = 0;

    // The desktop's own handlers.
    static LinkOpener &desktop();
};

} // namespace zq
