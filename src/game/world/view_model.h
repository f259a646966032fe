// The game's hand view model, as far as the player's view-model placement
// needs it: whether it follows the third-person camera rather than the eye.
// Its networked class and its own placement are not here yet.
#pragma once
#include "entities/c_baseviewmodel.h"

class c_base_view_model : public C_BaseViewModel {
public:
    const char* GetClassTypeName() const override { return "base_view_model"; }
    const char* GetTypeLabel() const override { return "c_base_view_model"; }

    // Placed with the camera's pose rather than the eye's; never, so far.
    virtual bool follows_camera() const { return false; }
};
