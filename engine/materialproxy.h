// A material proxy: created by the material system by name through the
// client's interface factory ("<Name>_IMaterialProxy003").
#pragma once
#include "engine/forward.h"

#define IMATERIAL_PROXY_INTERFACE_VERSION "_IMaterialProxy003"

class IMaterialProxy {
public:
    virtual bool Init(IMaterial* material, KeyValues* keyValues) = 0;
    virtual void OnBind(void* proxyData) = 0;
    virtual void Release() = 0;
    virtual ~IMaterialProxy() = default;
};
