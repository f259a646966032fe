// A landmark an animated entity is lit relative to: the model is lit as if
// it stood, relative to the landmark's target, where it stands relative to
// this entity.
//
// Stand-in: the landmark's network class and its transform come later;
// until then no entity answers a lighting offset, so models are lit where
// they stand.
#pragma once

#include "entities/c_baseentity.h"

struct Matrix3x4;

class C_InfoLightingRelative : public C_BaseEntity {
public:
    const char* GetClassTypeName() const override { return "C_InfoLightingRelative"; }  // 13
    const char* GetTypeLabel() const override { return "C_InfoLightingRelative"; }      // 16

    // The transform that carries the model's lighting from its own place to
    // the landmark's; false (none) from the stand-in.
    bool GetLightingOffset(Matrix3x4& /*offset*/) { return false; }
};
