// The benchmark's command and measurement come with the benchmark code.
#include "hud/perfvisualbenchmark.h"

namespace {
CPerfVisualBenchmark g_PerfVisualBenchmark;
}

CPerfVisualBenchmark* Get_PerfVisualBenchmark() { return &g_PerfVisualBenchmark; }
