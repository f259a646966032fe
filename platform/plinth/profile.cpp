#include "plinth/profile.h"
#include "plinth/profilecounter.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxScopes = 512;

// Names are copied: the module that named a scope may be unloaded before
// the counts are read.
struct ScopeCount {
    char name[96];
    int count;
};

std::mutex g_mutex;
ScopeCount g_scopes[kMaxScopes];
int g_scopeCount = 0;
ScopeCount g_counters[kMaxScopes];
int g_counterCount = 0;
std::atomic<ProfileEnterListener> g_listener{nullptr};

// The scope slot each name pointer found last. Scopes are named by literals,
// so a hot scope comes back with the same pointer on every entry and finds
// its slot without a walk over every name entered so far. A hit is checked
// against the slot's name: a module loaded where an unloaded one was may put
// another name at the same address. Direct-mapped: two pointers that share a
// place take turns.
constexpr int kScopeCacheSize = 1024;  // a power of two
struct ScopeCacheEntry {
    const char* name;
    int slot;
};
ScopeCacheEntry g_scopeCache[kScopeCacheSize];

ScopeCacheEntry& CacheEntryFor(const char* name) {
    uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name));
    key = (key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull;
    return g_scopeCache[(key >> 40) & (kScopeCacheSize - 1)];
}

// The slot of that name, made when `create` is set and there is room; null
// otherwise. Call with the lock held.
ScopeCount* FindSlot(ScopeCount* slots, int& used, const char* name, bool create) {
    for (int i = 0; i < used; ++i)
        if (std::strncmp(slots[i].name, name, sizeof slots[i].name - 1) == 0) return &slots[i];
    if (!create || used == kMaxScopes) return nullptr;
    ScopeCount& slot = slots[used++];
    std::strncpy(slot.name, name, sizeof slot.name - 1);
    slot.name[sizeof slot.name - 1] = '\0';
    slot.count = 0;
    return &slot;
}

}  // namespace

void Profile_EnterScope(const char* name, const char*) {
    if (!name) return;
    if (ProfileEnterListener listener = g_listener.load()) listener(name);
    std::lock_guard<std::mutex> lock(g_mutex);
    ScopeCacheEntry& cached = CacheEntryFor(name);
    if (cached.name == name && cached.slot < g_scopeCount &&
        std::strncmp(g_scopes[cached.slot].name, name, sizeof g_scopes[cached.slot].name - 1) == 0) {
        ++g_scopes[cached.slot].count;
        return;
    }
    for (int i = 0; i < g_scopeCount; ++i) {
        if (std::strncmp(g_scopes[i].name, name, sizeof g_scopes[i].name - 1) == 0) {
            ++g_scopes[i].count;
            cached = ScopeCacheEntry{name, i};
            return;
        }
    }
    if (g_scopeCount == kMaxScopes) return;
    cached = ScopeCacheEntry{name, g_scopeCount};
    ScopeCount& slot = g_scopes[g_scopeCount++];
    std::strncpy(slot.name, name, sizeof slot.name - 1);
    slot.name[sizeof slot.name - 1] = '\0';
    slot.count = 1;
}

void Profile_ExitScope() {}

int Profile_ScopeCount(const char* name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int i = 0; i < g_scopeCount; ++i)
        if (std::strncmp(g_scopes[i].name, name, sizeof g_scopes[i].name - 1) == 0) return g_scopes[i].count;
    return 0;
}

void Profile_IncrementCounter(const char* name, int amount) {
    if (!name) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (ScopeCount* slot = FindSlot(g_counters, g_counterCount, name, true)) slot->count += amount;
}

int Profile_CounterValue(const char* name) {
    if (!name) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    const ScopeCount* slot = FindSlot(g_counters, g_counterCount, name, false);
    return slot ? slot->count : 0;
}

void Profile_Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scopeCount = 0;
    g_counterCount = 0;
}

void Profile_SetEnterListener(ProfileEnterListener listener) { g_listener.store(listener); }
