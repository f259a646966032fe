// What a fuzz target's kept engine records for tests, forgotten between
// inputs. The fakes log calls, looked-up names, traced rays and hand-offs so
// that tests can read them back; over a fuzzing run those records would grow
// with every input. Growth that outlives an input also makes the fuzzer
// suspect a leak and scan the whole heap after it, which costs far more than
// the input itself. Each fake forgets its own records and says whether it
// still holds any: a record that survives would carry one input into the
// next. Call it once the input's entities and effects are gone: the
// variables materials made for missing names and the dynamic lights go with
// the records.
#pragma once
#include "host/fakeengine.h"

namespace fuzzworld {

// One fake, forgotten and checked; for fakes a target keeps outside an
// engine as well as for the engine's own. A fake that holds nothing has
// nothing to forget (each fake's HoldsNothing covers all its Forget drops),
// so a target pays for the records its input made, not for every fake: some
// forgets rebuild whole pools.
template <class Fake>
inline void Forget(Fake& fake) {
    if (fake.HoldsNothing()) return;
    fake.Forget();
    if (!fake.HoldsNothing()) __builtin_trap();
}

// Every fake of the engine that keeps records, the GUI's among them: a
// target that never reaches one pays only the look that finds it empty.
inline void ForgetRecords(host::FakeEngine& engine) {
    engine.frameLog.clear();
    engine.materialLog.clear();
    if (!engine.frameLog.empty() || !engine.materialLog.empty()) __builtin_trap();
    Forget(engine.materialSystem);
    Forget(engine.renderView);
    Forget(engine.modelRender);
    Forget(engine.modelInfo);
    Forget(engine.trace);
    Forget(engine.fileSystem);
    Forget(engine.engineEffects);
    Forget(engine.physicsModule);
    Forget(engine.engineSound);
    Forget(engine.engineClient);
    Forget(engine.schemes);
    Forget(engine.gameEvents);
    Forget(engine.gameUIFuncs);
    // A focused text entry places the candidate window on every paint.
    Forget(engine.input.InputMethods());
    Forget(engine.surface);
    Forget(engine.tools);
    Forget(engine.screenCalls);
}

}  // namespace fuzzworld
