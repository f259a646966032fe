/*
 * Keeps two bare pointers, null at first, that each setter overwrites and its getter returns, with
 * no ownership and no lock.
 */
#include "plinth/sharedslots.h"

namespace plinth {

namespace {
void* g_directoryLayer = nullptr;
void* g_registryLayer = nullptr;
}

void SetSharedDirectoryLayer(void* layer) { g_directoryLayer = layer; }
void* SharedDirectoryLayer() { return g_directoryLayer; }
void SetSharedRegistryLayer(void* layer) { g_registryLayer = layer; }
void* SharedRegistryLayer() { return g_registryLayer; }

}  // namespace plinth
