// Engine interfaces the modules hold pointers to before they call anything on
// them; each grows into a full declaration when code first calls it.
#pragma once

class ICvar;
class IDataModel;
class IDmElementFramework;
class IFileSystem;
class IMaterialSystem;
class IInputSystem;
class INetworkSystem;
class IMaterialSystemHardwareConfig;
class IDebugTextureInfo;
class IColorCorrectionSystem;
class IMaterial;
class KeyValues;
