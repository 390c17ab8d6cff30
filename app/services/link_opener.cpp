#include "app/services/link_opener.h"

#include <QDesktopServices>

namespace zq {

namespace {

class DesktopLinkOpener final : public LinkOpener {
public:
    void open(const QUrl &address) override
    {
        // A refusal (no handler for the scheme) has nothing to tell the user.
        QDesktopServices::openUrl(address);
    }
};

} // namespace

LinkOpener &LinkOpener::desktop()
{
    static DesktopLinkOpener opener;
    return opener;
}

} // namespace zq
