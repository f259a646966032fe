// The GUI toolkit's connection to the engine's GUI services: eight
// module-wide service pointers filled once at start-up.
#pragma once
#include <cstdint>

#include "engine/forward.h"
#include "engine/tessel.h"
#include "lattice/libconnect.h"

namespace tessel {

// Keeps the module name, looks every service up in the factories (first
// non-null answer wins) and hands the factories to the toolkit core. True
// only when all eight services were found.
bool ConnectInterfaces(const char* moduleName, CreateInterfaceFn* factories, int32_t factoryCount);
// Forgets every service: panels that outlive the module's shutdown (those
// owned by static objects) then leave the engine's services alone, which may
// be gone by the time they are destroyed.
void DisconnectInterfaces();

const char* GetOwnModuleName();
IToolkitService* GetToolkitService();
IPanelService* GetPanelService();
ISurfaceService* GetSurfaceService();
ISchemeService* GetSchemeService();
ISystemService* GetSystemService();
IInputService* GetInputService();
ILocalizeService* GetLocalizeService();
IFileSystem* GetFileService();

// The system service's clock in milliseconds; 0 without the service.
int64_t NowMs();

// Only web addresses ("http://", "https://", any case) go to the desktop's
// handler: a layout file, a chat line or a server message must not make a
// click open a local program or file.
bool IsWebAddress(const char* address);

// 8-bit text as controls take it: a "#" name through the localisation table
// when it has one (the table's own text is answered), else converted into
// `wide` (each byte standing for itself without the service), cut at
// `chars` characters and always terminated.
const char16_t* NarrowTextToWide(const char* text, char16_t* wide, int32_t chars);

// The toolkit's internal input, bound by the client GUI start-up after the
// services above; in-world screens direct their cursor and buttons through
// it. Null until bound.
void SetInputInternal(IInputInternal* input);
IInputInternal* GetInputInternal();

}  // namespace tessel
