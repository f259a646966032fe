// What a fuzz target's kept engine records for tests, forgotten between
// inputs. The fakes log calls, looked-up names, traced rays and hand-offs so
// that tests can read them back; over a fuzzing run those records would grow
// with every input. Growth that outlives an input also makes the fuzzer
// suspect a leak and scan the whole heap after it, which costs far more than
// the input itself. Each fake forgets its own records and says whether it
// still holds any, and the engine does so for every fake it has
// (FakeEngine::Forget, the host's): a record that survives would carry one
// input into the next. Forget the engine once the input's entities and
// effects are gone.
#pragma once
#include "host/fakeengine.h"

namespace fuzzworld {

// One fake, or the whole engine, forgotten and checked; for fakes a target
// keeps outside an engine as well as for the engine. A fake that holds
// nothing has nothing to forget (each fake's HoldsNothing covers all its
// Forget drops), so a target pays for the records its input made, not for
// every fake.
template <class Fake>
inline void Forget(Fake& fake) {
    if (fake.HoldsNothing()) return;
    fake.Forget();
    if (!fake.HoldsNothing()) __builtin_trap();
}

}  // namespace fuzzworld
