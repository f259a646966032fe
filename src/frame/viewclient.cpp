// The frame driver's side of IViewClient: each answer goes to the client
// mode and input active at the time of the call.
#include "frame/viewclient.h"

#include <cmath>

#include "frame/cdll_client_int.h"
#include "frame/clientmode.h"
#include "frame/input.h"
#include "frame/kbutton.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"

namespace {

// Holds no pointers of its own, so a client mode or input that appears, changes or goes away
// between two calls needs no notice here.
class CViewClient final : public IViewClient {
public:
    void PreRender(ViewSetup& view) override {
        if (g_pClientMode) g_pClientMode->PreRender(view);
    }
    void AdjustViewportRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override {
        if (g_pClientMode) g_pClientMode->AdjustViewportRect(x, y, width, height);
    }
    bool DrawsViewModel() override { return g_pClientMode ? g_pClientMode->DrawsViewModel() : true; }
    bool DrawsParticles() override { return g_pClientMode ? g_pClientMode->DrawsParticles() : true; }
    void FinishRender() override {
        if (g_pClientMode) g_pClientMode->FinishRender();
    }
    void PostRenderGui() override {
        if (g_pClientMode) g_pClientMode->PostRenderGui();
    }
    void AdjustView(ViewSetup& view) override {
        if (g_pClientMode) g_pClientMode->AdjustView(view);
    }
    // Without a mode the convar is read at the call, so a changed default_fov shows at once.
    float ViewModelFieldOfView() override {
        return g_pClientMode ? g_pClientMode->ViewModelFieldOfView() : default_fov.GetFloat();
    }

    void GatherMouseMotion() override {
        if (input) input->GatherMouseMotion();
    }
    // Opposite keys cancel: a full forward press with back at 0.5 gives ahead 0.5. Without input
    // neither reference is written, so the caller must test the result before reading them.
    bool FreeFlightKeys(float& ahead, float& side) override {
        if (!input) return false;
        ahead = input->KeyFraction(&in_forward) - input->KeyFraction(&in_back);
        side = input->KeyFraction(&in_moveright) - input->KeyFraction(&in_moveleft);
        return true;
    }
    // The magnitude is compared, so with cl_forwardspeed at 450 a last move of -450 answers true
    // and 449 false. Without input the move counts as 0.
    bool MovingAtFullForwardSpeed() override {
        const float forward = input ? std::fabs(input->LastForwardMove()) : 0.0f;
        return !(forward < cl_forwardspeed.GetFloat());
    }
    void CameraToThirdPerson() override {
        if (input) input->EnterThirdPerson();
    }
    void CameraToFirstPerson() override {
        if (input) input->EnterFirstPerson();
    }
    bool DrawsDetailObjects() override { return g_pClientMode ? g_pClientMode->DrawsDetailObjects() : true; }
    bool DrawsFog() override { return g_pClientMode ? g_pClientMode->DrawsFog() : true; }
    // Without a client the request is dropped, not queued, so a caller that comes too early has to
    // ask again.
    void PrecacheMaterial(const char* name) override {
        if (CQXClient* client = CQXClient_Get()) client->PrecacheMaterialByName(name);
    }
    bool CameraOffset(Vector& offset) override {
        if (!input) return false;
        input->CameraOffset(offset);
        return true;
    }
};

}  // namespace

// Built on the first call, so it can be used during static construction. The interface's
// destructor is protected, so callers cannot delete through the reference.
IViewClient& ViewClient() {
    static CViewClient s_ViewClient;
    return s_ViewClient;
}
