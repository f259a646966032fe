/*
 * Supplies two stateless helpers, reached from outside only as interface pointers through the two
 * functions at the end: one passes console commands and variables to the engine's registry, the
 * other answers the voice display's questions about colours and labels.
 */
#include "frame/cdll_helpers.h"

#include "hud/voicestatus.h"
#include "engine/icvar.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"

namespace {

class CDLL_ConVarAccessor : public IConCommandBaseAccessor {
public:
    // Marks the base as the client's, unlinks it and hands it to the engine.
    bool RegisterConCommandBase(ConCommandBase* base) override {
        base->OrFlagBits(0x8);
        base->SetNext(nullptr);
        // With no registry the base is still marked and unlinked, and the result is still true.
        if (g_pCVar) g_pCVar->RegisterConCommandBase(base);
        return true;
    }
};

class CQXVoiceStatusHelper : public IVoiceStatusHelper {
public:
    void GetPlayerColor(int32_t, int32_t* red, int32_t* green, int32_t* blue) override {
        *red = 128;
        *green = 128;
        *blue = 128;
    }
    void OnStateChanged() override {}
    bool ShowsSpeakerLabels() override { return true; }
};

CDLL_ConVarAccessor g_ConVarAccessor;
CQXVoiceStatusHelper g_VoiceStatusHelper;

}  // namespace

IConCommandBaseAccessor* ClientConVarAccessor() { return &g_ConVarAccessor; }
IVoiceStatusHelper* ClientVoiceStatusHelper() { return &g_VoiceStatusHelper; }
