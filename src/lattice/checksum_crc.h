// Running CRC-32 (the reflected 0xEDB88320 polynomial of zlib): hashes of
// names and the shared random numbers that prediction reproduces.
#pragma once
#include <cstdint>

using CRC32_t = uint32_t;

void CRC32_Start(CRC32_t* crc);
void CRC32_Update(CRC32_t* crc, const void* bytes, int32_t n);
void CRC32_Finish(CRC32_t* crc);
