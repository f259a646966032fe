/*
 * Describes the processor from CPUID and the standard library's thread count. Detection runs on
 * the first request that finds no override, and its result is kept for the rest of the process. An
 * override is looked at on each call and is held by pointer, so the record must stay alive while
 * it is set.
 */
#include "plinth/cpu.h"

#include <cstring>
#include <thread>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

CPUInformation DetectCPU() {
    CPUInformation info{};
    info.m_Size = static_cast<int32_t>(sizeof(CPUInformation));
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // The vendor text comes in the order b, d, c: "Genu", "ineI", "ntel" for an Intel
        // processor. The remaining four bytes stay zero and terminate it.
        std::memcpy(info.m_szProcessorID + 0, &b, 4);
        std::memcpy(info.m_szProcessorID + 4, &d, 4);
        std::memcpy(info.m_szProcessorID + 8, &c, 4);
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        if (d & (1u << 23)) info.m_Capabilities |= CPU_CAP_MMX;
        if (d & (1u << 25)) info.m_Capabilities |= CPU_CAP_SSE;
        if (d & (1u << 26)) info.m_Capabilities |= CPU_CAP_SSE2;
    }
    // Leaf 0x80000000 returns the highest extended leaf in `a`; the feature leaf is read only if
    // the processor has it.
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000001u &&
        __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
        if (d & (1u << 31)) info.m_Capabilities |= CPU_CAP_3DNOW;
    }
#endif
    unsigned n = std::thread::hardware_concurrency();
    // The library may answer 0 for unknown, which becomes 1; 300 would become 255 to fit the byte.
    info.m_nLogicalProcessors = static_cast<uint8_t>(n > 255 ? 255 : (n ? n : 1));
    info.m_nPhysicalProcessors = info.m_nLogicalProcessors;
    return info;
}

const CPUInformation* g_override = nullptr;

}  // namespace

const CPUInformation& GetCPUInformation() {
    if (g_override) return *g_override;
    static const CPUInformation s_real = DetectCPU();
    return s_real;
}

void SetCPUInformationOverride(const CPUInformation* info) { g_override = info; }
