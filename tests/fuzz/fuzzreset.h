// What a fuzz target's kept engine records for tests, forgotten between
// inputs. The fakes log calls, looked-up names, traced rays and hand-offs so
// that tests can read them back; over a fuzzing run those records would grow
// with every input. Growth that outlives an input also makes the fuzzer
// suspect a leak and scan the whole heap after it, which costs far more than
// the input itself. Each forget is checked: a record that survives it would
// carry one input into the next. Call it once the input's entities and
// effects are gone: the variables materials made for missing names and the
// dynamic lights go with the records.
#pragma once
#include "host/fakeengine.h"

namespace fuzzworld {

inline void ForgetRecords(host::FakeEngine& engine) {
    engine.frameLog.clear();
    engine.materialLog.clear();
    engine.materialSystem.ForgetLookups();
    engine.materialSystem.Mesh().ClearDraws();
    engine.renderView.ClearBrushDraws();
    engine.modelRender.ClearFlex();
    engine.modelInfo.ClearIndexQueries();
    engine.trace.ClearTracedRays();
    engine.fileSystem.ClearQueryLogs();
    engine.engineEffects.Clear();
    engine.physicsModule.ClearLog();
    engine.engineSound.ClearEmitted();
    engine.engineSound.ClearStopped();
    engine.engineSound.ClearLog();
    engine.engineClient.modelsLoaded.clear();
    engine.schemes.ForgetImageRequests();
    if (!engine.frameLog.empty() || !engine.materialLog.empty() ||
        !engine.materialSystem.LookupGroups().empty() ||
        engine.materialSystem.ErrorMaterial()->MissingVarCount() ||
        engine.modelRender.FlexWeightCalls() != 0 || engine.materialSystem.Mesh().DrawCount() != 0 ||
        !engine.modelInfo.IndexQueries().empty() || !engine.trace.TracedRays().empty() ||
        !engine.fileSystem.OpenQueries().empty() || !engine.fileSystem.ExistsQueries().empty() || engine.engineEffects.LiveLights() != 0 ||
        !engine.physicsModule.Log().empty() || !engine.engineSound.Emitted().empty() ||
        !engine.engineSound.Log().empty() || !engine.materialSystem.TextureLookups().empty() ||
        !engine.engineClient.modelsLoaded.empty() || !engine.schemes.ImageRequests().empty())
        __builtin_trap();
}

}  // namespace fuzzworld
