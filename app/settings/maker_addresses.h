#pragma once

#include <QString>
#include <QUrl>

namespace zq {

// Where the maker can be reached: the policy pages of the app's site and the contact address, a
// build setting beside the site host.
struct MakerAddresses {
    static QUrl privacyPage();
    static QUrl termsPage();
    static QString contactEmail();
    static QUrl contactLink();
};

} // namespace zq
