// The material proxies the material system creates by name. Each factory
// makes a new proxy per call. Until a proxy's own behaviour is written, its
// Init answers false, so the material system drops it and the material keeps
// its authored values.
#include "engine/materialproxy.h"
#include "frame/interface.h"

namespace {

class CPendingMaterialProxy : public IMaterialProxy {
public:
    bool Init(IMaterial*, KeyValues*) override { return false; }
    void OnBind(void*) override {}
    void Release() override { delete this; }
};

}  // namespace

#define QM_DECLARE_PENDING_PROXY(className, proxyName)                                  \
    class className : public CPendingMaterialProxy {};                                  \
    EXPOSE_INTERFACE(className, IMaterialProxy, #proxyName IMATERIAL_PROXY_INTERFACE_VERSION)

QM_DECLARE_PENDING_PROXY(CAbsProxy, Abs);
QM_DECLARE_PENDING_PROXY(CAddProxy, Add);
QM_DECLARE_PENDING_PROXY(CAlphaMaterialProxy, Alpha);
QM_DECLARE_PENDING_PROXY(CAnimatedEntityTextureProxy, AnimatedEntityTexture);
QM_DECLARE_PENDING_PROXY(CAnimatedOffsetTextureProxy, AnimatedOffsetTexture);
QM_DECLARE_PENDING_PROXY(CAnimatedTextureProxy, AnimatedTexture);
QM_DECLARE_PENDING_PROXY(CBreakableSurfaceProxy, BreakableSurface);
QM_DECLARE_PENDING_PROXY(CClampProxy, Clamp);
QM_DECLARE_PENDING_PROXY(CConveyorMaterialProxy, ConveyorScroll);
QM_DECLARE_PENDING_PROXY(CTimeMaterialProxy, CurrentTime);
QM_DECLARE_PENDING_PROXY(CDivideProxy, Divide);
QM_DECLARE_PENDING_PROXY(CDummyMaterialProxy, Dummy);
QM_DECLARE_PENDING_PROXY(CEmptyProxy, Empty);
QM_DECLARE_PENDING_PROXY(CEntityRandomProxy, EntityRandom);
QM_DECLARE_PENDING_PROXY(CEntitySpeedProxy, EntitySpeed);
QM_DECLARE_PENDING_PROXY(CEqualsProxy, Equals);
QM_DECLARE_PENDING_PROXY(CExponentialProxy, Exponential);
QM_DECLARE_PENDING_PROXY(CFracProxy, Frac);
QM_DECLARE_PENDING_PROXY(CGaussianNoiseProxy, GaussianNoise);
QM_DECLARE_PENDING_PROXY(CProxyHealth, Health);
QM_DECLARE_PENDING_PROXY(CLessOrEqualProxy, LessOrEqual);
QM_DECLARE_PENDING_PROXY(CLinearRampProxy, LinearRamp);
QM_DECLARE_PENDING_PROXY(CMaterialModifyProxy, MaterialModify);
QM_DECLARE_PENDING_PROXY(CMaterialModifyAnimatedProxy, MaterialModifyAnimated);
QM_DECLARE_PENDING_PROXY(CMatrixRotateProxy, MatrixRotate);
QM_DECLARE_PENDING_PROXY(CMultiplyProxy, Multiply);
QM_DECLARE_PENDING_PROXY(CParticleSphereProxy, ParticleSphereProxy);
QM_DECLARE_PENDING_PROXY(CPlayerLogoProxy, PlayerLogo);
QM_DECLARE_PENDING_PROXY(CPlayerPositionProxy, PlayerPosition);
QM_DECLARE_PENDING_PROXY(CPlayerProximityProxy, PlayerProximity);
QM_DECLARE_PENDING_PROXY(CPlayerSpeedProxy, PlayerSpeed);
QM_DECLARE_PENDING_PROXY(CPlayerViewProxy, PlayerView);
QM_DECLARE_PENDING_PROXY(CPupilProxy, Pupil);
QM_DECLARE_PENDING_PROXY(CShadowProxy, Shadow);
QM_DECLARE_PENDING_PROXY(CShadowModelProxy, ShadowModel);
QM_DECLARE_PENDING_PROXY(CSineProxy, Sine);
QM_DECLARE_PENDING_PROXY(CSubtractProxy, Subtract);
QM_DECLARE_PENDING_PROXY(CTextureScrollMaterialProxy, TextureScroll);
QM_DECLARE_PENDING_PROXY(CTextureTransformProxy, TextureTransform);
QM_DECLARE_PENDING_PROXY(CBaseToggleTextureProxy, ToggleTexture);
QM_DECLARE_PENDING_PROXY(CUniformNoiseProxy, UniformNoise);
QM_DECLARE_PENDING_PROXY(CWaterLODMaterialProxy, WaterLOD);
QM_DECLARE_PENDING_PROXY(CWorldDimsProxy, WorldDims);
QM_DECLARE_PENDING_PROXY(CLampBeamProxy, lampbeam);
QM_DECLARE_PENDING_PROXY(CLampHaloProxy, lamphalo);
