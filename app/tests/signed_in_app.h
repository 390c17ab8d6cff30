#pragma once

// What every test app of the Couch starts from: an AppState signed in as one user against the local
// backend, on real time, with its session in memory.

#include "app/tests/app_on_backend.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

namespace zq::testing {

struct SignedInApp : AppOnBackend {
    SignedInApp(LocalBackend &backend, const TestUser &user)
        : AppOnBackend(BackendConfig::at(backend.baseUrl(), backend.publishableKey()))
    {
        runTask(state->start());
        runTask(state->signIn(user.email, user.password));
    }
};

} // namespace zq::testing
