// The material proxies the material system creates by name. Each factory
// makes a new proxy per call. The lit-smoke proxy registers itself beside
// the particle code it reads.
#include "engine/materialproxy.h"
#include "frame/interface.h"
#include "render/animatedtextureproxies.h"
#include "render/arithmeticproxies.h"
#include "render/debugproxies.h"
#include "render/entityalphaproxies.h"
#include "render/entityproxies.h"
#include "render/materialproxybase.h"
#include "render/viewproxies.h"

// ---- proxies with their behaviour ----

#define QM_EXPOSE_PROXY(className, proxyName) \
    EXPOSE_INTERFACE(className, IMaterialProxy, #proxyName IMATERIAL_PROXY_INTERFACE_VERSION)

// The second argument is turned into a string as written and joined to the version suffix, and
// that string is the name the proxy is looked up by. Renaming a class only touches its line here,
// but changing the second argument breaks materials that use the old name.
QM_EXPOSE_PROXY(CAbsProxy, Abs);
QM_EXPOSE_PROXY(CAddProxy, Add);
QM_EXPOSE_PROXY(CAlphaMaterialProxy, Alpha);
QM_EXPOSE_PROXY(CAnimatedEntityTextureProxy, AnimatedEntityTexture);
QM_EXPOSE_PROXY(CAnimatedOffsetTextureProxy, AnimatedOffsetTexture);
QM_EXPOSE_PROXY(CAnimatedTextureProxy, AnimatedTexture);
QM_EXPOSE_PROXY(CClampProxy, Clamp);
QM_EXPOSE_PROXY(CDivideProxy, Divide);
// Dummy and Empty are separate names with separate classes, so neither line can stand in for the
// other.
QM_EXPOSE_PROXY(CDummyMaterialProxy, Dummy);
QM_EXPOSE_PROXY(CEmptyProxy, Empty);
QM_EXPOSE_PROXY(CEqualsProxy, Equals);
QM_EXPOSE_PROXY(CExponentialProxy, Exponential);
QM_EXPOSE_PROXY(CFracProxy, Frac);
QM_EXPOSE_PROXY(CGaussianNoiseProxy, GaussianNoise);
// This name and the next are registered in lower case, unlike the rest of the list; keep the
// spelling.
QM_EXPOSE_PROXY(CLampBeamProxy, lampbeam);
QM_EXPOSE_PROXY(CLampHaloProxy, lamphalo);
QM_EXPOSE_PROXY(CLessOrEqualProxy, LessOrEqual);
QM_EXPOSE_PROXY(CLinearRampProxy, LinearRamp);
QM_EXPOSE_PROXY(CMultiplyProxy, Multiply);
QM_EXPOSE_PROXY(CSineProxy, Sine);
QM_EXPOSE_PROXY(CSubtractProxy, Subtract);
QM_EXPOSE_PROXY(CUniformNoiseProxy, UniformNoise);
// The registered name cannot be derived from the class name here, so search for both when tracing
// a material's proxy.
QM_EXPOSE_PROXY(CTimeMaterialProxy, CurrentTime);
QM_EXPOSE_PROXY(CEntityRandomProxy, EntityRandom);
QM_EXPOSE_PROXY(CEntitySpeedProxy, EntitySpeed);
QM_EXPOSE_PROXY(CProxyHealth, Health);
QM_EXPOSE_PROXY(CMatrixRotateProxy, MatrixRotate);
QM_EXPOSE_PROXY(CPlayerLogoProxy, PlayerLogo);
QM_EXPOSE_PROXY(CPlayerPositionProxy, PlayerPosition);
QM_EXPOSE_PROXY(CPlayerProximityProxy, PlayerProximity);
QM_EXPOSE_PROXY(CPlayerSpeedProxy, PlayerSpeed);
QM_EXPOSE_PROXY(CPlayerViewProxy, PlayerView);
QM_EXPOSE_PROXY(CPupilProxy, Pupil);
QM_EXPOSE_PROXY(CTextureScrollMaterialProxy, TextureScroll);
QM_EXPOSE_PROXY(CTextureTransformProxy, TextureTransform);
// Despite its Base prefix this class is created directly, so it must stay concrete: a pure virtual
// method added to it would break this registration.
QM_EXPOSE_PROXY(CBaseToggleTextureProxy, ToggleTexture);
QM_EXPOSE_PROXY(CWaterLODMaterialProxy, WaterLOD);
QM_EXPOSE_PROXY(CWorldDimsProxy, WorldDims);

#undef QM_EXPOSE_PROXY
