// Interfaces the client module implements and hands to the engine by
// version string. Operations are declared as the code that implements them
// is written.
#pragma once

#define CLIENT_DLL_INTERFACE_VERSION "VClient013"
#define VCLIENTENTITYLIST_INTERFACE_VERSION "VClientEntityList003"
#define CLIENTLEAFSYSTEM_INTERFACE_VERSION "ClientLeafSystem002"
#define VCLIENT_PREDICTION_INTERFACE_VERSION "VClientPrediction001"
#define INTERFACENAME_GAMEMOVEMENT "GameMovement001"
#define GAMECLIENTEXPORTS_INTERFACE_VERSION "GameClientExports001"
#define CLIENT_DLL_SHARED_APPSYSTEMS "VClientDllSharedAppSystems001"
#define IEFFECTS_INTERFACE_VERSION "IEffects001"
#define VCENTERPRINT_INTERFACE_VERSION "VCENTERPRINT002"
#define VCLIENTTOOLS_INTERFACE_VERSION "VCLIENTTOOLS001"

class IBaseClientDLL {
protected:
    ~IBaseClientDLL() = default;
};

class IClientLeafSystem {
protected:
    ~IClientLeafSystem() = default;
};

class IPrediction {
protected:
    ~IPrediction() = default;
};

class IGameMovement {
protected:
    ~IGameMovement() = default;
};

class IEffects {
protected:
    ~IEffects() = default;
};

class ICenterPrint {
protected:
    ~ICenterPrint() = default;
};

class IClientTools {
protected:
    ~IClientTools() = default;
};
