// The material proxies the material system creates by name. Each factory
// makes a new proxy per call. A proxy whose own behaviour is not written yet
// answers false from Init, so the material system drops it and the material
// keeps its authored values; each already sits on the base it will grow
// from.
#include "engine/materialproxy.h"
#include "frame/interface.h"
#include "render/animatedtextureproxies.h"
#include "render/arithmeticproxies.h"
#include "render/debugproxies.h"
#include "render/entityalphaproxies.h"
#include "render/materialproxybase.h"

namespace {

// Proxies with their own Init and a plain OnBind(bound object).
class CPendingPlainProxy : public IMaterialProxy {
public:
    bool Init(IMaterial*, KeyValues*) override { return false; }
    void OnBind(void*) override {}
    void Release() override { delete this; }
};

template <class Base>
class CPendingResultProxy : public Base {
public:
    bool Init(IMaterial*, KeyValues*) override { return false; }
    void OnBind(void*) override {}
};

class CPendingEntityProxy : public CEntityMaterialProxy {
public:
    bool Init(IMaterial*, KeyValues*) override { return false; }
    using CEntityMaterialProxy::OnBind;
    void OnBind(C_BaseEntity*) override {}
};

}  // namespace

#define QM_DECLARE_PENDING_PROXY(className, base, proxyName) \
    class className : public base {};                        \
    EXPOSE_INTERFACE(className, IMaterialProxy, #proxyName IMATERIAL_PROXY_INTERFACE_VERSION)

#define QM_PLAIN CPendingPlainProxy
#define QM_ENTITY CPendingEntityProxy
#define QM_RESULT CPendingResultProxy<CResultProxy>
#define QM_FUNCTION CPendingResultProxy<CFunctionProxy>

QM_DECLARE_PENDING_PROXY(CTimeMaterialProxy, QM_RESULT, CurrentTime);
QM_DECLARE_PENDING_PROXY(CEntityRandomProxy, QM_RESULT, EntityRandom);
QM_DECLARE_PENDING_PROXY(CEntitySpeedProxy, QM_RESULT, EntitySpeed);
QM_DECLARE_PENDING_PROXY(CProxyHealth, QM_RESULT, Health);
QM_DECLARE_PENDING_PROXY(CMatrixRotateProxy, QM_RESULT, MatrixRotate);
QM_DECLARE_PENDING_PROXY(CParticleSphereProxy, QM_PLAIN, ParticleSphereProxy);
QM_DECLARE_PENDING_PROXY(CPlayerLogoProxy, QM_PLAIN, PlayerLogo);
QM_DECLARE_PENDING_PROXY(CPlayerPositionProxy, QM_RESULT, PlayerPosition);
QM_DECLARE_PENDING_PROXY(CPlayerProximityProxy, QM_RESULT, PlayerProximity);
QM_DECLARE_PENDING_PROXY(CPlayerSpeedProxy, QM_RESULT, PlayerSpeed);
QM_DECLARE_PENDING_PROXY(CPlayerViewProxy, QM_RESULT, PlayerView);
QM_DECLARE_PENDING_PROXY(CPupilProxy, QM_ENTITY, Pupil);
QM_DECLARE_PENDING_PROXY(CTextureScrollMaterialProxy, QM_PLAIN, TextureScroll);
QM_DECLARE_PENDING_PROXY(CTextureTransformProxy, QM_RESULT, TextureTransform);
QM_DECLARE_PENDING_PROXY(CBaseToggleTextureProxy, QM_PLAIN, ToggleTexture);
QM_DECLARE_PENDING_PROXY(CWaterLODMaterialProxy, QM_PLAIN, WaterLOD);
QM_DECLARE_PENDING_PROXY(CWorldDimsProxy, QM_PLAIN, WorldDims);

// ---- proxies with their behaviour ----

#define QM_EXPOSE_PROXY(className, proxyName) \
    EXPOSE_INTERFACE(className, IMaterialProxy, #proxyName IMATERIAL_PROXY_INTERFACE_VERSION)

QM_EXPOSE_PROXY(CAbsProxy, Abs);
QM_EXPOSE_PROXY(CAddProxy, Add);
QM_EXPOSE_PROXY(CAlphaMaterialProxy, Alpha);
QM_EXPOSE_PROXY(CAnimatedEntityTextureProxy, AnimatedEntityTexture);
QM_EXPOSE_PROXY(CAnimatedOffsetTextureProxy, AnimatedOffsetTexture);
QM_EXPOSE_PROXY(CAnimatedTextureProxy, AnimatedTexture);
QM_EXPOSE_PROXY(CClampProxy, Clamp);
QM_EXPOSE_PROXY(CDivideProxy, Divide);
QM_EXPOSE_PROXY(CDummyMaterialProxy, Dummy);
QM_EXPOSE_PROXY(CEmptyProxy, Empty);
QM_EXPOSE_PROXY(CEqualsProxy, Equals);
QM_EXPOSE_PROXY(CExponentialProxy, Exponential);
QM_EXPOSE_PROXY(CFracProxy, Frac);
QM_EXPOSE_PROXY(CGaussianNoiseProxy, GaussianNoise);
QM_EXPOSE_PROXY(CLampBeamProxy, lampbeam);
QM_EXPOSE_PROXY(CLampHaloProxy, lamphalo);
QM_EXPOSE_PROXY(CLessOrEqualProxy, LessOrEqual);
QM_EXPOSE_PROXY(CLinearRampProxy, LinearRamp);
QM_EXPOSE_PROXY(CMultiplyProxy, Multiply);
QM_EXPOSE_PROXY(CSineProxy, Sine);
QM_EXPOSE_PROXY(CSubtractProxy, Subtract);
QM_EXPOSE_PROXY(CUniformNoiseProxy, UniformNoise);
