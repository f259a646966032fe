// Throughput of the bit streams on messages of mixed fields, beside a plain
// memcpy of the same bytes. Reports MB/s of message bytes and the number of
// allocations made while the loop ran (expected 0).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "lattice/bitstream.h"
#include "plinth/memalloc.h"

namespace {

// A message has 2048 bits, enough for 13 groups of 153 bits (1989) with 59 bits left unused, so
// one pass handles 256 * 13 = 3328 groups.
constexpr int32_t kMessageBytes = 256;
constexpr int32_t kMessages = 256;
// The longest group: 1 + 3 + 8 + 16 + 32 + 11 + 12 + 32 + 16 + 22 bits.
constexpr int32_t kGroupBits = 153;

// Field order and widths must match ReadGroup, as neither side checks the other. A field changed
// here needs the same change there and in kGroupBits, which the loops use to decide whether
// another group fits.
void WriteGroup(CBitStreamWriter& w, uint32_t i) {
    w.WriteOneBit(i & 1);
    w.WriteUnsigned(i & 7, 3);
    w.WriteUnsigned(i * 13, 8);
    w.WriteSignedShort(static_cast<int32_t>(i * 977) - 30000);
    w.WriteUnsigned(i * 2654435761u, 32);
    w.WriteUnsigned(i, 11);
    // i % 4096 - 2048 runs from -2048 to 2047, exactly the range of a signed 12-bit field.
    w.WriteSigned(static_cast<int32_t>(i % 4096) - 2048, 12);
    // ReadGroup takes these 32 bits back as a float; adding a small i to the bit pattern of 1.0f
    // keeps the value finite and just above 1.
    w.WriteUnsigned(0x3F800000u + i, 32);
    w.WriteAngle(static_cast<float>(i % 360), 16);
    // A coordinate with integer and fraction parts.
    w.WriteOneBit(1);
    w.WriteOneBit(1);
    // The sign, then 14 integer bits and 5 fraction bits; with the two flags before them the
    // coordinate takes 22 bits.
    w.WriteOneBit(i & 1);
    w.WriteUnsigned(i % 16384, 14);
    w.WriteUnsigned(i & 31, 5);
}

// Adds every field into one sum that the caller keeps alive, so no read can be dropped as unused.
uint32_t ReadGroup(CBitStreamReader& r) {
    uint32_t sum = r.ReadBit();
    sum += r.ReadUnsigned(3);
    sum += r.ReadByte();
    sum += static_cast<uint32_t>(r.ReadSignedShort());
    sum += static_cast<uint32_t>(r.ReadLong());
    sum += r.ReadUnsigned(11);
    sum += static_cast<uint32_t>(r.ReadSigned(12));
    sum += static_cast<uint32_t>(r.ReadFloat());
    sum += static_cast<uint32_t>(r.ReadAngle(16));
    sum += static_cast<uint32_t>(r.ReadCoord());
    return sum;
}

std::vector<unsigned char> BuildMessages() {
    std::vector<unsigned char> all(static_cast<size_t>(kMessageBytes) * kMessages);
    uint32_t i = 0;
    for (int32_t m = 0; m < kMessages; ++m) {
        CBitStreamWriter w(all.data() + m * kMessageBytes, kMessageBytes);
        while (w.BitsLeft() >= kGroupBits) WriteGroup(w, i++);
    }
    return all;
}

// Running total of the platform allocator alone; callers subtract a reading taken before their
// loop.
int64_t Allocations() { return g_pMemAlloc->GetTotalStats().totalAllocs; }

void BM_ReadMixedFields(benchmark::State& state) {
    const std::vector<unsigned char> messages = BuildMessages();
    const int64_t before = Allocations();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int32_t m = 0; m < kMessages; ++m) {
            CBitStreamReader r(messages.data() + m * kMessageBytes, kMessageBytes);
            while (r.BitsLeft() >= kGroupBits) sum += ReadGroup(r);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(messages.size()));
    state.counters["allocations"] = static_cast<double>(Allocations() - before);
}
BENCHMARK(BM_ReadMixedFields);

void BM_WriteMixedFields(benchmark::State& state) {
    std::vector<unsigned char> messages(static_cast<size_t>(kMessageBytes) * kMessages);
    const int64_t before = Allocations();
    for (auto _ : state) {
        // Starting from 0 in each iteration makes every pass write the same groups as
        // BuildMessages.
        uint32_t i = 0;
        for (int32_t m = 0; m < kMessages; ++m) {
            CBitStreamWriter w(messages.data() + m * kMessageBytes, kMessageBytes);
            while (w.BitsLeft() >= kGroupBits) WriteGroup(w, i++);
        }
        // Nothing reads the buffer, so without these two calls the compiler could treat the writes
        // as dead.
        benchmark::DoNotOptimize(messages.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(messages.size()));
    state.counters["allocations"] = static_cast<double>(Allocations() - before);
}
BENCHMARK(BM_WriteMixedFields);

void BM_MemcpySameBytes(benchmark::State& state) {
    const std::vector<unsigned char> messages = BuildMessages();
    std::vector<unsigned char> copy(messages.size());
    for (auto _ : state) {
        for (int32_t m = 0; m < kMessages; ++m)
            std::memcpy(copy.data() + m * kMessageBytes, messages.data() + m * kMessageBytes, kMessageBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(messages.size()));
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace

BENCHMARK_MAIN();
