// The gesture and spark catalogue file: anything it does not allow is a CatalogueError.

#include "fuzz/fuzz_support.h"
#include "zq_core/catalogue.h"

using namespace zq;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const Catalogue catalogue = Catalogue::fromJson(fuzz::textOf(data, size));
        for (const Spark &spark : catalogue.sparks())
            (void)catalogue.isSpecial(spark.id);
        (void)catalogue.gesture(QStringLiteral("hug"));
    } catch (const CatalogueError &) {
    }
    return 0;
}
