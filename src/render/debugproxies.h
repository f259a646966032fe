// Proxies that compute nothing: one that traces every call it gets at
// developer level 1, for finding out when the material system calls a
// proxy, and one that only stands in a material's list.
#pragma once
#include "engine/materialproxy.h"

class CDummyMaterialProxy : public IMaterialProxy {
public:
    CDummyMaterialProxy();
    ~CDummyMaterialProxy() override;
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
    void Release() override { delete this; }
};

class CEmptyProxy : public IMaterialProxy {
public:
    bool Init(IMaterial*, KeyValues*) override { return true; }
    void OnBind(void*) override {}
    void Release() override { delete this; }
};
