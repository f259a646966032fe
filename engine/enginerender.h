// The engine's rendering services the client binds at start-up: model
// rendering, engine effects, world rendering, the debug overlay, shadows,
// static props and model information.
#pragma once

#define VENGINE_MODEL_INTERFACE_VERSION "VEngineModel012"
#define VENGINE_EFFECTS_INTERFACE_VERSION "VEngineEffects001"
#define VENGINE_RENDERVIEW_INTERFACE_VERSION "VEngineRenderView012"
#define VDEBUG_OVERLAY_INTERFACE_VERSION "VDebugOverlay003"
#define VMODELINFO_CLIENT_INTERFACE_VERSION "VModelInfoClient003"
#define ENGINE_SHADOWMGR_INTERFACE_VERSION "VEngineShadowMgr002"
#define STATICPROPMGR_CLIENT_INTERFACE_VERSION "StaticPropMgrClient004"

class IVModelRender {
protected:
    ~IVModelRender() = default;
};

class IVEngineEffects {
protected:
    ~IVEngineEffects() = default;
};

class IVRenderView {
protected:
    ~IVRenderView() = default;
};

class IVDebugOverlay {
protected:
    ~IVDebugOverlay() = default;
};

class IVModelInfoClient {
protected:
    ~IVModelInfoClient() = default;
};

class IShadowMgr {
protected:
    ~IShadowMgr() = default;
};

class IStaticPropMgrClient {
protected:
    ~IStaticPropMgrClient() = default;
};
