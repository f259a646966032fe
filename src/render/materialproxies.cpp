// The material proxies the material system creates by name. Each factory
// makes a new proxy per call. Until a proxy's own behaviour is written, its
// Init answers false, so the material system drops it and the material keeps
// its authored values; each already sits on the base it will grow from.
#include "engine/materialproxy.h"
#include "frame/interface.h"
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

QM_DECLARE_PENDING_PROXY(CAbsProxy, QM_FUNCTION, Abs);
QM_DECLARE_PENDING_PROXY(CAddProxy, QM_FUNCTION, Add);
QM_DECLARE_PENDING_PROXY(CAlphaMaterialProxy, QM_ENTITY, Alpha);
QM_DECLARE_PENDING_PROXY(CAnimatedEntityTextureProxy, QM_PLAIN, AnimatedEntityTexture);
QM_DECLARE_PENDING_PROXY(CAnimatedOffsetTextureProxy, QM_PLAIN, AnimatedOffsetTexture);
QM_DECLARE_PENDING_PROXY(CAnimatedTextureProxy, QM_PLAIN, AnimatedTexture);
QM_DECLARE_PENDING_PROXY(CBreakableSurfaceProxy, QM_ENTITY, BreakableSurface);
QM_DECLARE_PENDING_PROXY(CClampProxy, QM_FUNCTION, Clamp);
QM_DECLARE_PENDING_PROXY(CConveyorMaterialProxy, QM_PLAIN, ConveyorScroll);
QM_DECLARE_PENDING_PROXY(CTimeMaterialProxy, QM_RESULT, CurrentTime);
QM_DECLARE_PENDING_PROXY(CDivideProxy, QM_FUNCTION, Divide);
QM_DECLARE_PENDING_PROXY(CDummyMaterialProxy, QM_PLAIN, Dummy);
QM_DECLARE_PENDING_PROXY(CEmptyProxy, QM_PLAIN, Empty);
QM_DECLARE_PENDING_PROXY(CEntityRandomProxy, QM_RESULT, EntityRandom);
QM_DECLARE_PENDING_PROXY(CEntitySpeedProxy, QM_RESULT, EntitySpeed);
QM_DECLARE_PENDING_PROXY(CEqualsProxy, QM_FUNCTION, Equals);
QM_DECLARE_PENDING_PROXY(CExponentialProxy, QM_FUNCTION, Exponential);
QM_DECLARE_PENDING_PROXY(CFracProxy, QM_FUNCTION, Frac);
QM_DECLARE_PENDING_PROXY(CGaussianNoiseProxy, QM_RESULT, GaussianNoise);
QM_DECLARE_PENDING_PROXY(CProxyHealth, QM_RESULT, Health);
QM_DECLARE_PENDING_PROXY(CLessOrEqualProxy, QM_FUNCTION, LessOrEqual);
QM_DECLARE_PENDING_PROXY(CLinearRampProxy, QM_RESULT, LinearRamp);
QM_DECLARE_PENDING_PROXY(CMaterialModifyProxy, QM_PLAIN, MaterialModify);
QM_DECLARE_PENDING_PROXY(CMaterialModifyAnimatedProxy, QM_PLAIN, MaterialModifyAnimated);
QM_DECLARE_PENDING_PROXY(CMatrixRotateProxy, QM_RESULT, MatrixRotate);
QM_DECLARE_PENDING_PROXY(CMultiplyProxy, QM_FUNCTION, Multiply);
QM_DECLARE_PENDING_PROXY(CParticleSphereProxy, QM_PLAIN, ParticleSphereProxy);
QM_DECLARE_PENDING_PROXY(CPlayerLogoProxy, QM_PLAIN, PlayerLogo);
QM_DECLARE_PENDING_PROXY(CPlayerPositionProxy, QM_RESULT, PlayerPosition);
QM_DECLARE_PENDING_PROXY(CPlayerProximityProxy, QM_RESULT, PlayerProximity);
QM_DECLARE_PENDING_PROXY(CPlayerSpeedProxy, QM_RESULT, PlayerSpeed);
QM_DECLARE_PENDING_PROXY(CPlayerViewProxy, QM_RESULT, PlayerView);
QM_DECLARE_PENDING_PROXY(CPupilProxy, QM_ENTITY, Pupil);
QM_DECLARE_PENDING_PROXY(CSineProxy, QM_RESULT, Sine);
QM_DECLARE_PENDING_PROXY(CSubtractProxy, QM_FUNCTION, Subtract);
QM_DECLARE_PENDING_PROXY(CTextureScrollMaterialProxy, QM_PLAIN, TextureScroll);
QM_DECLARE_PENDING_PROXY(CTextureTransformProxy, QM_RESULT, TextureTransform);
QM_DECLARE_PENDING_PROXY(CBaseToggleTextureProxy, QM_PLAIN, ToggleTexture);
QM_DECLARE_PENDING_PROXY(CUniformNoiseProxy, QM_RESULT, UniformNoise);
QM_DECLARE_PENDING_PROXY(CWaterLODMaterialProxy, QM_PLAIN, WaterLOD);
QM_DECLARE_PENDING_PROXY(CWorldDimsProxy, QM_PLAIN, WorldDims);
QM_DECLARE_PENDING_PROXY(CLampBeamProxy, QM_ENTITY, lampbeam);
QM_DECLARE_PENDING_PROXY(CLampHaloProxy, QM_ENTITY, lamphalo);
