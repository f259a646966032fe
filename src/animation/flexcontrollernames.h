// The module-wide table of flex controller names. A model's controllers are
// named by text; every name gets one global index, its position in the
// table, so weights from different models and scene files meet in one array.
#pragma once
#include <cstdint>

// Names a table holds; a further new name answers kMaxGlobalFlexControllers,
// a shared overflow slot the weight arrays leave room for.
constexpr int32_t kMaxGlobalFlexControllers = 256;

// The index of the name, compared without regard to case; a new name is
// copied and appended. Null counts as the empty name.
int32_t RegisterGlobalFlexController(const char* name);
// The registered name, or "" for an index outside 0..count-1.
const char* GlobalFlexControllerName(int32_t index);
int32_t GlobalFlexControllerCount();
