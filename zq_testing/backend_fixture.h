#pragma once

// zq::testing::BackendFixture: a test suite whose tests share one LocalBackend, started before
// the suite's first test and stopped after its last. A suite that wants other options hides
// SetUpTestSuite and starts it with them:
//
//   class Quick : public zq::testing::BackendFixture {
//   protected:
//       static void SetUpTestSuite() { startBackend(zq::testing::LocalBackendOptions::withHold(1)); }
//   };

#include "zq_testing/local_backend.h"

#include <gtest/gtest.h>

#include <memory>

namespace zq::testing {

class BackendFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static void startBackend(LocalBackendOptions options = {});

    static inline std::unique_ptr<LocalBackend> backend;
};

} // namespace zq::testing
