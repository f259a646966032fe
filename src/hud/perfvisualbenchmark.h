// The visual benchmark ("perfvisualbenchmark").
#pragma once
#include "frame/gamesystem.h"

class CPerfVisualBenchmark : public CBaseGameSystemPerFrame {
public:
    const char* Name() override { return "CPerfVisualBenchmark"; }
};

CPerfVisualBenchmark* Get_PerfVisualBenchmark();
