// Little-endian integers appended to a byte vector: how the host writes the
// files and lumps it hands the module.
#pragma once
#include <cstdint>
#include <vector>

inline void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
