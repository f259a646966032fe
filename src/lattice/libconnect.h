// Module-wide pointers to the engine interfaces the utility library serves,
// filled from the engine's factories at start-up and cleared at shutdown.
#pragma once
#include "engine/forward.h"
#include "engine/interface.h"

#define CVAR_INTERFACE_VERSION "VEngineCvar003"
#define VDATAMODEL_INTERFACE_VERSION "VDataModelVersion001"
#define VDMELEMENTFRAMEWORK_VERSION "VDmElementFrameworkVersion001"
#define FILESYSTEM_INTERFACE_VERSION "VFileSystem017"
#define MATERIAL_SYSTEM_INTERFACE_VERSION "VMaterialSystem076"
#define INPUTSYSTEM_INTERFACE_VERSION "InputSystemVersion001"
#define NETWORKSYSTEM_INTERFACE_VERSION "NetworkSystemVersion001"
#define MATERIALSYSTEM_HARDWARECONFIG_INTERFACE_VERSION "MaterialSystemHardwareConfig012"
#define DEBUG_TEXTURE_INFO_VERSION "DebugTextureInfo001"
#define COLORCORRECTION_INTERFACE_VERSION "COLORCORRECTION_VERSION_1"

// The console, material system and colour correction each have two pointers
// of the same value: one the library's own registration code reads, one for
// general use.
extern ICvar* cvar;
extern ICvar* g_pCVar;
extern IDataModel* g_pDataModel;
extern IDmElementFramework* g_pDmElementFramework;
extern IFileSystem* g_pFullFileSystem;
extern IMaterialSystem* materials;
extern IMaterialSystem* g_pMaterialSystem;
extern IInputSystem* g_pInputSystem;
extern INetworkSystem* g_pNetworkSystem;
extern IMaterialSystemHardwareConfig* g_pMaterialSystemHardwareConfig;
extern IDebugTextureInfo* g_pMaterialSystemDebugTextureInfo;
extern IColorCorrectionSystem* colorcorrection;
extern IColorCorrectionSystem* g_pColorCorrectionSystem;

// Fill only the pointers that are still null, asking each factory in turn;
// the first non-null answer wins. Nothing is reported for a missing one.
void ConnectUtilityLibraries(CreateInterfaceFn* factories, int count);
void ConnectPlatformLibraries(CreateInterfaceFn* factories, int count);
void DisconnectUtilityLibraries();
void DisconnectPlatformLibraries();
