/*
 * Constructing a registration links it into the module's list, and CreateInterface walks that list
 * to turn a name into an object.
 */
#include "frame/interfacereg.h"

// Constant initialisation makes this null before any static registration's constructor runs,
// whichever source file that sits in.
CInterfaceRegistration* CInterfaceRegistration::s_pInterfaceRegs = nullptr;

CInterfaceRegistration::CInterfaceRegistration(InstantiateInterfaceFn factory, const char* name)
    : m_CreateFn(factory), m_pName(name), m_pNext(s_pInterfaceRegs) {
    // The newest goes in front, so among equal names the one constructed last is found.
    s_pInterfaceRegs = this;
}

namespace {

// Whole-string, case-sensitive comparison; written out so the lookup calls
// nothing that could allocate or print.
bool SameName(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

void* QM_CDECL CreateInterface(const char* name, int32_t* returnCode) {
    if (name) {
        for (CInterfaceRegistration* reg = CInterfaceRegistration::s_pInterfaceRegs; reg;
             reg = reg->m_pNext) {
            if (!SameName(reg->m_pName, name)) continue;
            if (returnCode) *returnCode = IFACE_OK;
            return reg->m_CreateFn();
        }
    }
    if (returnCode) *returnCode = IFACE_FAILED;
    return nullptr;
}
