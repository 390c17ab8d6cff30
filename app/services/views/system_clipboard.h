#pragma once

#include "app/services/text_clipboard.h"

namespace zq {

// The desktop's clipboard.
class SystemClipboard : public TextClipboard {
public:
    void setText(const QString &text) override;
};

} // namespace zq
