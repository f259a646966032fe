// Reads arbitrary bytes as a saved object through the reader, over a
// description that holds every field type, with the token table loaded as
// the writer left it. The bytes sit in an exactly-sized block so that any
// read past the buffer is caught; the reader must end inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "plinth/dbg.h"
#include "saverestore_fuzzdesc.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Quiet(SpewType, int, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    if (size > 0x100000) return 0;

    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    std::vector<const char*> tokens(kSaveTokenCount, nullptr);
    CSaveRestoreBuffer buffer;
    buffer.m_pBaseData = buffer.m_pCurrentData = bytes.get();
    buffer.m_nCapacity = static_cast<int32_t>(size);
    buffer.m_nTokenCount = kSaveTokenCount;
    buffer.m_pTokens = tokens.data();
    buffer.m_GameInfo.baseTime = 10.0f;
    buffer.m_GameInfo.fUseLandmark = 1;
    buffer.m_GameInfo.vecLandmarkOffset = Vector(1.0f, 2.0f, 3.0f);
    savefuzz::PreloadTokens(buffer);

    // Read objects one after another until the bytes are used up or a
    // count record no longer matches.
    CRestore restore(&buffer);
    for (int32_t object = 0; object < 16; ++object) {
        savefuzz::Everything everything{};
        const int32_t before = restore.GetReadPos();
        const int32_t ok = restore.ReadFieldSet(savefuzz::g_Desc.m_pClassName, &everything, &savefuzz::g_Desc,
                                                savefuzz::g_Desc.m_pFields, savefuzz::g_Desc.m_nFields);
        Check(restore.GetReadPos() >= 0 && restore.GetReadPos() <= buffer.m_nCapacity);
        if (!ok || restore.GetReadPos() == before) break;
    }
    // The block set's restore over the same bytes belongs here once the
    // block handlers read real blocks.
    return 0;
}
