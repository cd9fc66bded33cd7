#include <benchmark/benchmark.h>

// Every benchmark binary says which instruction set level it was built for, so
// figures from different builds are never compared unknowingly.
int main (int argc, char** argv)
{
    benchmark::AddCustomContext ("kerpow_isa_level", KERPOW_ISA_LEVEL);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
