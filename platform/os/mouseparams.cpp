/*
 * Reads and writes the three mouse settings either through Windows or in one in-memory store,
 * chosen by a flag that both entry points test first. Off Windows the flag stays set, so the store
 * answers there.
 */
#include "os/os.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace os {

namespace {

FakeMouseParameterStore g_fake;
#ifdef _WIN32
bool g_useFake = false;
#else
bool g_useFake = true;  // nothing else to talk to
#endif

bool FakeGet(int32_t params[3]) {
    ++g_fake.gets;
    if (g_fake.failGet) return false;
    for (int i = 0; i < 3; ++i) params[i] = g_fake.values[i];
    return true;
}

bool FakeSet(const int32_t params[3]) {
    ++g_fake.sets;
    if (g_fake.failSet) return false;
    for (int i = 0; i < 3; ++i) g_fake.values[i] = params[i];
    return true;
}

}  // namespace

bool GetMouseParameters(int32_t params[3]) {
    if (g_useFake) return FakeGet(params);
#ifdef _WIN32
    // The system fills this local copy, so a refused call leaves params as the caller had it.
    int values[3] = {0, 0, 0};
    if (!::SystemParametersInfoA(SPI_GETMOUSE, 0, values, 0)) return false;
    for (int i = 0; i < 3; ++i) params[i] = static_cast<int32_t>(values[i]);
    return true;
#else
    return false;
#endif
}

bool SetMouseParameters(const int32_t params[3]) {
    if (g_useFake) return FakeSet(params);
#ifdef _WIN32
    int values[3] = {params[0], params[1], params[2]};
    // No profile update flags: the change ends with the session.
    return ::SystemParametersInfoA(SPI_SETMOUSE, 0, values, 0) != 0;
#else
    return false;
#endif
}

void UseFakeMouseParameters(bool use) {
#ifdef _WIN32
    // Switching does not reset the store: its values, failure switches and counters carry over.
    g_useFake = use;
#else
    (void)use;
#endif
}

FakeMouseParameterStore& FakeMouseParameters() { return g_fake; }

}  // namespace os
