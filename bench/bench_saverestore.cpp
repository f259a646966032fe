// Writing and reading a save's worth of objects: 2048 objects of 12 fields
// each, the size of a busy level's client part. Each pass should stay well
// under 10 ms, and writing must not allocate.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "alloccount.h"
#include "frame/saverestore.h"

namespace {

// Each member has its own entry in g_BenchFields, so a member added here is not described to the
// save code until the table gets one too.
struct BenchObject {
    int32_t health;
    int32_t flags;
    float speed;
    float scale;
    Vector velocity;
    Vector angles;
    Vector origin;  // a world position, stored relative to the landmark
    float nextThink;
    float spawnTime;
    bool active;
    int16_t counters[2];
    int32_t ammo[4];
};

// Twelve described fields follow a blank first entry. Offsets are taken by member name, so members
// can be reordered freely, but the element counts are written by hand: 2 for counters and 4 for
// ammo must match the array sizes above.
fielddesc_t g_BenchFields[] = {
    {},
    DataDesc_Field(FIELD_INTEGER, "m_iHealth", offsetof(BenchObject, health), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_INTEGER, "m_fFlags", offsetof(BenchObject, flags), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_FLOAT, "m_flSpeed", offsetof(BenchObject, speed), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_FLOAT, "m_flScale", offsetof(BenchObject, scale), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_VECTOR, "m_vecVelocity", offsetof(BenchObject, velocity), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_VECTOR, "m_angRotation", offsetof(BenchObject, angles), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_POSITION_VECTOR, "m_vecOrigin", offsetof(BenchObject, origin), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_TIME, "m_flNextThink", offsetof(BenchObject, nextThink), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_TIME, "m_flSpawnTime", offsetof(BenchObject, spawnTime), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_BOOLEAN, "m_bActive", offsetof(BenchObject, active), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_SHORT, "m_nCounters", offsetof(BenchObject, counters), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_INTEGER, "m_iAmmo", offsetof(BenchObject, ammo), 4, FIELDDESC_SAVE),
};
datadesc_t g_BenchDesc = DataDesc_Make(g_BenchFields, "BenchObject");

constexpr int32_t kObjects = 2048;

// A buffer over host memory, as the engine would hand one over.
struct BenchBuffer {
    // Four mebibytes shared by 2048 objects leaves 2048 bytes for each. The buffer keeps raw
    // pointers into both vectors, so neither may be resized afterwards, and a copy of this struct
    // would still point into the original's memory.
    BenchBuffer() : data(4 << 20), tokens(kSaveTokenCount, nullptr) {
        buffer.m_pBaseData = buffer.m_pCurrentData = data.data();
        buffer.m_nCapacity = static_cast<int32_t>(data.size());
        buffer.m_nTokenCount = kSaveTokenCount;
        buffer.m_pTokens = tokens.data();
        // The think times made below start at 51 and the spawn time is 10, so the time fields fall
        // on both sides of this base.
        buffer.m_GameInfo.baseTime = 50.0f;
    }
    std::vector<char> data;
    std::vector<const char*> tokens;
    CSaveRestoreBuffer buffer;
};

// Values vary with the index so that objects differ: number 2047 gets health 100 - 47 = 53 and
// angle 2047 - 5 * 360 = 247. The vector zeroes its elements, so ammo[1] and ammo[2], which the
// loop skips, are 0.
std::vector<BenchObject> MakeObjects() {
    std::vector<BenchObject> objects(kObjects);
    for (int32_t i = 0; i < kObjects; ++i) {
        BenchObject& o = objects[static_cast<size_t>(i)];
        o.health = 100 - i % 100;
        o.flags = i;
        o.speed = 1.5f * static_cast<float>(i);
        o.scale = 1.0f;
        o.velocity = Vector(1.0f, 2.0f, static_cast<float>(i));
        o.angles = Vector(0.0f, static_cast<float>(i % 360), 0.0f);
        o.origin = Vector(static_cast<float>(i), 3.0f, 4.0f);
        o.nextThink = 51.0f + static_cast<float>(i) * 0.01f;
        o.spawnTime = 10.0f;
        o.active = i % 2 == 0;
        o.counters[0] = static_cast<int16_t>(i);
        o.counters[1] = 7;
        o.ammo[0] = 30;
        // The read benchmark checks this value in the last object, so the two must change
        // together.
        o.ammo[3] = i;
    }
    return objects;
}

// Rewinds first, so the objects start at position 0, where the read benchmark begins.
void WriteAll(CSaveRestoreBuffer& buffer, std::vector<BenchObject>& objects) {
    buffer.SetPos(0);
    CSave save(&buffer);
    for (BenchObject& o : objects) save.WriteWholeObject(&o, &g_BenchDesc);
}

void BM_SaveWrite(benchmark::State& state) {
    BenchBuffer b;
    std::vector<BenchObject> objects = MakeObjects();
    WriteAll(b.buffer, objects);  // enters the names into the token table
    int64_t allocs = 0;
    for (auto _ : state) {
        // Without the rewind, passes would pile up behind one another and run through the buffer's
        // capacity.
        b.buffer.SetPos(0);
        CSave save(&b.buffer);  // the block stack's room is the one allocation
        const int64_t before = BenchAllocations();
        for (BenchObject& o : objects) save.WriteWholeObject(&o, &g_BenchDesc);
        // Summed over all passes rather than averaged, so a single stray allocation in any of them
        // still shows.
        allocs += BenchAllocations() - before;
        benchmark::DoNotOptimize(b.buffer.GetPos());
    }
    if (b.buffer.HasFailed()) state.SkipWithError("the save overflowed");
    // Since each pass starts at 0, the final position is the size of one pass, not of the whole
    // run.
    state.counters["bytes"] = static_cast<double>(b.buffer.GetPos());
    state.counters["allocs_while_writing"] = static_cast<double>(allocs);
}
BENCHMARK(BM_SaveWrite)->Unit(benchmark::kMillisecond);

// Reads back what one untimed WriteAll left in the buffer. The same target objects are reused for
// each pass, so the vector is not reallocated inside the loop.
void BM_SaveRead(benchmark::State& state) {
    BenchBuffer b;
    std::vector<BenchObject> objects = MakeObjects();
    WriteAll(b.buffer, objects);
    std::vector<BenchObject> restored(kObjects);
    int32_t ok = 0;
    for (auto _ : state) {
        b.buffer.SetPos(0);
        CRestore restore(&b.buffer);
        // Reset per pass, so the sum checked after the loop belongs to the last pass and must come
        // to 2048, one for each object.
        ok = 0;
        for (BenchObject& o : restored) ok += restore.ReadWholeObject(&o, &g_BenchDesc);
        benchmark::DoNotOptimize(restored.data());
    }
    // The target began as zeroes, so finding 2047 in the final element of the last object shows
    // that reading stayed in step to the end of the data.
    if (ok != kObjects || restored[kObjects - 1].ammo[3] != kObjects - 1)
        state.SkipWithError("read back differs");
}
BENCHMARK(BM_SaveRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
