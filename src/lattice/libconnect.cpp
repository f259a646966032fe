/*
 * Fills the module's global interface pointers from the engine's factories and clears them again.
 * Both connect functions walk the factories in order and pass each non-null one to a shared
 * helper, which leaves a pointer alone once it is set. The two disconnect functions null their own
 * group, after which a later connect asks the factories afresh.
 */
#include "lattice/libconnect.h"

ICvar* cvar = nullptr;
ICvar* g_pCVar = nullptr;
IDataModel* g_pDataModel = nullptr;
IDmElementFramework* g_pDmElementFramework = nullptr;
IFileSystem* g_pFullFileSystem = nullptr;
IMaterialSystem* materials = nullptr;
IMaterialSystem* g_pMaterialSystem = nullptr;
IInputSystem* g_pInputSystem = nullptr;
INetworkSystem* g_pNetworkSystem = nullptr;
IMaterialSystemHardwareConfig* g_pMaterialSystemHardwareConfig = nullptr;
IDebugTextureInfo* g_pMaterialSystemDebugTextureInfo = nullptr;
IColorCorrectionSystem* colorcorrection = nullptr;
IColorCorrectionSystem* g_pColorCorrectionSystem = nullptr;

namespace {

// The factory's answer is cast with no run-time check, so the version string and the pointer's
// type must belong together.
template <typename T>
void ConnectOne(CreateInterfaceFn factory, const char* version, T*& primary, T** twin = nullptr) {
    if (primary) return;
    primary = static_cast<T*>(factory(version, nullptr));
    // The twin is written only along with the primary; code that sets one directly must set the
    // other too.
    if (twin) *twin = primary;
}

}  // namespace

void ConnectUtilityLibraries(CreateInterfaceFn* factories, int count) {
    for (int i = 0; i < count; ++i) {
        CreateInterfaceFn f = factories[i];
        // Null entries are skipped, so the array may have gaps.
        if (!f) continue;
        // If only the second of two factories knows this version, the first pass leaves both
        // pointers null and the second sets both.
        ConnectOne(f, CVAR_INTERFACE_VERSION, g_pCVar, &cvar);
        ConnectOne(f, VDATAMODEL_INTERFACE_VERSION, g_pDataModel);
        ConnectOne(f, VDMELEMENTFRAMEWORK_VERSION, g_pDmElementFramework);
    }
}

void ConnectPlatformLibraries(CreateInterfaceFn* factories, int count) {
    for (int i = 0; i < count; ++i) {
        CreateInterfaceFn f = factories[i];
        if (!f) continue;
        ConnectOne(f, FILESYSTEM_INTERFACE_VERSION, g_pFullFileSystem);
        ConnectOne(f, MATERIAL_SYSTEM_INTERFACE_VERSION, g_pMaterialSystem, &materials);
        ConnectOne(f, INPUTSYSTEM_INTERFACE_VERSION, g_pInputSystem);
        ConnectOne(f, NETWORKSYSTEM_INTERFACE_VERSION, g_pNetworkSystem);
        ConnectOne(f, MATERIALSYSTEM_HARDWARECONFIG_INTERFACE_VERSION, g_pMaterialSystemHardwareConfig);
        ConnectOne(f, DEBUG_TEXTURE_INFO_VERSION, g_pMaterialSystemDebugTextureInfo);
        ConnectOne(f, COLORCORRECTION_INTERFACE_VERSION, g_pColorCorrectionSystem, &colorcorrection);
    }
}

// Only the pointers are dropped; nothing is released on the interfaces.
void DisconnectUtilityLibraries() {
    cvar = g_pCVar = nullptr;
    g_pDataModel = nullptr;
    g_pDmElementFramework = nullptr;
}

void DisconnectPlatformLibraries() {
    g_pFullFileSystem = nullptr;
    materials = g_pMaterialSystem = nullptr;
    g_pInputSystem = nullptr;
    g_pNetworkSystem = nullptr;
    g_pMaterialSystemHardwareConfig = nullptr;
    g_pMaterialSystemDebugTextureInfo = nullptr;
    colorcorrection = g_pColorCorrectionSystem = nullptr;
}
