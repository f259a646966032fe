#include "frame/gamestringpool.h"

namespace {
CGameStringPool g_GameStringPool;
}  // namespace

// The pool is a static object: it takes its first nodes with its first text,
// so loading the module allocates nothing for it.
CGameStringPool::CGameStringPool() : CStringPool(32, 0) {}

CGameStringPool* GetGameStringPool() { return &g_GameStringPool; }

const char* GameStrings_Intern(const char* text) {
    if (!text || !text[0]) return nullptr;
    return g_GameStringPool.Intern(text);
}
