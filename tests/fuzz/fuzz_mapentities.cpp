// Arbitrary map entity text walked as the level start does: top-level "{",
// the block's "classname", every pair handed to an entity's key handling
// (and so to the number readers), then on past the block's "}". The text
// sits in an allocation of exactly its length plus the terminator, so a read
// past the terminator or a write past a token buffer shows at once.
//
// Fuzz builds make no host library, so the host-side file the entity's
// position changes reach is compiled in here.
#include "host/fakepartition.cpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "entities/c_baseentity.h"
#include "frame/engineinterfaces.h"
#include "frame/mapentities.h"
#include "plinth/dbg.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Terminated(const MapToken& token) { return std::memchr(token, '\0', sizeof token) != nullptr; }

// Counts the pairs it is handed and checks each is a terminated text.
class FuzzEntity : public C_BaseEntity {
public:
    bool SetKeyValue(const char* key, const char* value) override {
        Check(std::strlen(key) < kMapTokenBytes && std::strlen(value) < kMapTokenBytes);
        ++pairs;
        return C_BaseEntity::SetKeyValue(key, value);
    }
    int32_t pairs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::FakeSpatialPartition partition;
    static const bool s_Ready = [] {
        SpewOutput_Set(Quiet);
        g_pSpatialPartition = &partition;
        return true;
    }();
    (void)s_Ready;

    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size) std::memcpy(text.get(), data, size);
    text[size] = '\0';
    const char* const begin = text.get();
    const char* const end = begin + std::strlen(begin);  // the first terminator

    MapToken token;
    MapToken classname;
    const char* p = begin;
    for (int32_t blocks = 0; blocks < 256; ++blocks) {
        p = MapEntity_NextToken(p, token);
        Check(Terminated(token));
        if (!p) break;
        Check(p > begin && p <= end);
        if (std::strcmp(token, "{") != 0) break;  // the level start stops here

        CEntityMapData block(p);
        if (block.ValueOfKey("classname", classname)) Check(Terminated(classname));
        Check(block.CurrentPosition() == p);

        FuzzEntity entity;
        entity.ReadMapKeys(&block);
        const char* stopped = block.CurrentPosition();
        Check(!stopped || (stopped >= p && stopped <= end));

        p = MapEntity_SkipToEndOfEntity(stopped, token);
        if (!p) break;
        Check(p > begin && p <= end);
    }
    return 0;
}
