#pragma once

#include <QCoroTask>
#include <QUrl>

#include <exception>

namespace zq {

// The Google sign-in ended without an answer from the user.
class GoogleCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "Google sign-in was not answered"; }
};

// The browser step of the provider sign-in.
class AuthBrowser {
public:
    virtual ~AuthBrowser() = default;
    // Gets ready for the redirect; the redirect address to hand to the service.
    virtual QCoro::Task<QUrl> prepare() = 0;
    // Shows the authorize address; the address at which the redirect arrived.
    virtual QCoro::Task<QUrl> authenticate(QUrl authorizeUrl) = 0;
};

} // namespace zq
