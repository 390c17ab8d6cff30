#pragma once

#include <QString>

namespace zq {

// Where copied text goes: the system clipboard in the app, a plain record in tests.
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    virtual void setText(const QString &text) = 0;
};

} // namespace zq
