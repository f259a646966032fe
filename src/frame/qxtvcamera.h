// The spectator-TV camera as the player's observer code sees it. The
// camera's director events, roaming and views come with the camera itself;
// until then it stays in its reset state: fixed mode, no primary target, no
// camera man.
#pragma once
#include <cstdint>

class C_BaseEntity;

class C_QXTVCamera {
public:
    static constexpr int32_t kResetMode = 2;  // fixed camera

    // The camera man's own observer mode when there is one, else the camera's.
    int32_t CurrentMode() const;
    // What the broadcast follows; null when nothing.
    C_BaseEntity* PrimaryTarget() const;
    // The player whose own view the broadcast shows; null when none.
    C_BaseEntity* CameraMan() const;
};

C_QXTVCamera* Get_QXTVCamera();
