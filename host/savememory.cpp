// The engine client's save memory: zeroed heap blocks, counted so a test can
// see every block of a save returned once the save is dropped.
#include <cstdlib>

#include "host/fakeengine.h"

namespace host {

void* FakeEngineClient::SaveAllocMemory(uint32_t count, uint32_t size) {
    // The engine's allocator refuses a request whose size does not fit.
    const uint64_t bytes = static_cast<uint64_t>(count) * size;
    if (bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
    void* memory = std::calloc(1, static_cast<size_t>(bytes));
    if (memory) ++m_saveAllocs;
    return memory;
}

void FakeEngineClient::SaveFreeMemory(void* memory) {
    if (!memory) return;
    ++m_saveFrees;
    std::free(memory);
}

}  // namespace host
