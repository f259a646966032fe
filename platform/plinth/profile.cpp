#include "plinth/profile.h"

#include <atomic>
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
std::atomic<ProfileEnterListener> g_listener{nullptr};

}  // namespace

void Profile_EnterScope(const char* name, const char*) {
    if (!name) return;
    if (ProfileEnterListener listener = g_listener.load()) listener(name);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int i = 0; i < g_scopeCount; ++i) {
        if (std::strncmp(g_scopes[i].name, name, sizeof g_scopes[i].name - 1) == 0) {
            ++g_scopes[i].count;
            return;
        }
    }
    if (g_scopeCount == kMaxScopes) return;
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

void Profile_Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scopeCount = 0;
}

void Profile_SetEnterListener(ProfileEnterListener listener) { g_listener.store(listener); }
