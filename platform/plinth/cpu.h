// Processor information. The capability byte is the record's fifth byte.
#pragma once
#include "plinth/platform.h"

enum CPUCapability : uint8_t {
    CPU_CAP_SSE = 0x08,
    CPU_CAP_SSE2 = 0x10,
    CPU_CAP_3DNOW = 0x20,
    CPU_CAP_MMX = 0x40,
};

struct CPUInformation {
    int32_t m_Size;         // byte size of this record
    uint8_t m_Capabilities; // CPU_CAP_* bits
    uint8_t m_nLogicalProcessors;
    uint8_t m_nPhysicalProcessors;
    uint8_t m_Reserved;
    int64_t m_Speed;        // Hz, 0 when unknown
    char m_szProcessorID[16];
};
static_assert(offsetof(CPUInformation, m_Capabilities) == 4, "capabilities are the fifth byte");

PLINTH_API const CPUInformation& GetCPUInformation();
// Tests forge a processor: a non-null record is answered from now on; null
// goes back to the real one.
PLINTH_API void SetCPUInformationOverride(const CPUInformation* info);
