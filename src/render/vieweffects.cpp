#include "render/vieweffects.h"

#include "frame/usermessages.h"
#include "lattice/bitstream.h"

namespace {

void ShakeMessage(CBitStreamReader& message) {
    ScreenShake shake;
    shake.command = static_cast<int32_t>(message.ReadByte());
    shake.amplitude = message.ReadFloat();
    shake.frequency = message.ReadFloat();
    shake.duration = message.ReadFloat();
    if (!message.overflowed) vieweffects->Shake(shake);
}

void FadeMessage(CBitStreamReader& message) {
    ScreenFade fade;
    fade.duration = static_cast<uint16_t>(message.ReadUnsignedShort());
    fade.holdTime = static_cast<uint16_t>(message.ReadUnsignedShort());
    fade.flags = static_cast<int16_t>(message.ReadSignedShort());
    fade.r = static_cast<uint8_t>(message.ReadByte());
    fade.g = static_cast<uint8_t>(message.ReadByte());
    fade.b = static_cast<uint8_t>(message.ReadByte());
    fade.a = static_cast<uint8_t>(message.ReadByte());
    if (!message.overflowed) vieweffects->Fade(fade);
}

CViewEffects g_ViewEffects;

class CViewEffectsSaveRestoreBlockHandler : public CDefSaveRestoreBlockHandler {
public:
    const char* GetBlockName() override { return "ViewEffects"; }
};

CViewEffectsSaveRestoreBlockHandler g_ViewEffectsSaveRestoreBlockHandler;

}  // namespace

IViewEffects* vieweffects = &g_ViewEffects;

void CViewEffects::Init() {
    Get_UserMessages()->HookMessage("Shake", &ShakeMessage);
    Get_UserMessages()->HookMessage("Fade", &FadeMessage);
}

ISaveRestoreBlockHandler* GetViewEffectsRestoreBlock() { return &g_ViewEffectsSaveRestoreBlockHandler; }
