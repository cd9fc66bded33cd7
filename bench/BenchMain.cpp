#include "neural/dispatch/Dispatch.h"

#include <benchmark/benchmark.h>

#include <string>

// Every benchmark binary says which instruction set level it was built for and which level's
// model kernels it runs (lowered with KERPOW_ISA=x86-64 or x86-64-v3 in the environment), so
// figures from different builds or levels are never compared unknowingly.
int main (int argc, char** argv)
{
    benchmark::AddCustomContext ("kerpow_isa_level", KERPOW_ISA_LEVEL);
    benchmark::AddCustomContext ("kerpow_kernel_level",
                                 std::string (neural::dispatch::levelName (neural::dispatch::activeLevel())));
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
