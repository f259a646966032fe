#include "animation/c_baseflex.h"

#include "frame/datadesc.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseFlex)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_BaseFlex::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_BaseFlex", C_BaseAnimating::GetPredictionFieldList());
    return &s_Desc;
}
