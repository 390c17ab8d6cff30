/*
 * Keeps the suite's backend in one static pointer, so a further startBackend call replaces the
 * backend held before.
 */
#include "zq_testing/backend_fixture.h"

namespace zq::testing {

void BackendFixture::SetUpTestSuite()
{
    startBackend();
}

void BackendFixture::TearDownTestSuite()
{
    backend.reset();
}

void BackendFixture::startBackend(LocalBackendOptions options)
{
    backend = std::make_unique<LocalBackend>(std::move(options));
}

} // namespace zq::testing
