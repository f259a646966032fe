// The facial-animation entity, as far as combat characters stand on it.
// Thin stand-in: its table holds only its base table until facial
// animation arrives.
#pragma once
#include "animation/c_baseanimating.h"

DECLARE_NET_RECV_TABLE(DT_BaseFlex)

class C_BaseFlex : public C_BaseAnimating {
public:
    C_BaseFlex() = default;
    ~C_BaseFlex() override = default;
};
