// The stored device settings (preference "device.settings"): any text gives settings, and what
// they write back reads back the same.

#include "fuzz/fuzz_support.h"
#include "zq_core/device_settings.h"

#include <cstdlib>

using namespace zq;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::textOf(data, size);
    const DeviceSettings settings = DeviceSettings::fromJson(text);
    const QString stored = settings.toJson();
    if (DeviceSettings::fromJson(stored).toJson() != stored)
        std::abort();
    (void)AvatarVisibility::fromJson(text);
    return 0;
}
