// The facial-animation entity, as far as combat characters stand on it: its
// class, its receive table over the animated entity's and its prediction
// description. Flex controllers and phonemes come with facial animation.
#pragma once
#include "animation/c_baseanimating.h"

DECLARE_NET_RECV_TABLE(DT_BaseFlex)

class C_BaseFlex : public C_BaseAnimating {
public:
    C_BaseFlex() = default;
    ~C_BaseFlex() override = default;

    const char* GetClassTypeName() const override { return "C_BaseFlex"; }
    const char* GetTypeLabel() const override { return "C_BaseFlex"; }
    datadesc_t* GetPredictionFieldList() override;
};
