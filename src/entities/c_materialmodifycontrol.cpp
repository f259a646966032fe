/*
 * Receives a material name, a variable name and value, and animation settings from the server, and
 * prepares them for use. BeforeDataUpdate keeps the command semaphore's old value, the receive
 * table then overwrites the members, and OnDataChanged compares the two to notice new commands.
 * The material is looked up once, on creation. Text from the network is checked before it is used
 * as a string.
 */
#include "entities/c_materialmodifycontrol.h"

#include <cstddef>
#include <cstring>

#include "engine/materialsystem.h"
#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define CONTROL_FIELD(field) static_cast<int32_t>(offsetof(C_MaterialModifyControl, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_MaterialModifyControl)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_String("m_szMaterialName", CONTROL_FIELD(m_szMaterialName), kMaterialModifyTextBytes),
    NetProp_String("m_szMaterialVar", CONTROL_FIELD(m_szMaterialVar), kMaterialModifyTextBytes),
    NetProp_String("m_szMaterialVarValue", CONTROL_FIELD(m_szMaterialVarValue), kMaterialModifyTextBytes),
    NetProp_Int("m_iFrameStart", CONTROL_FIELD(m_iFrameStart), 4),
    NetProp_Int("m_iFrameEnd", CONTROL_FIELD(m_iFrameEnd), 4),
    NetProp_Int("m_bWrap", CONTROL_FIELD(m_bWrap), 1),
    NetProp_Float("m_flFramerate", CONTROL_FIELD(m_flFramerate)),
    NetProp_Int("m_bNewAnimCommandsSemaphore", CONTROL_FIELD(m_bNewAnimCommandsSemaphore), 1),
    NetProp_Float("m_flFloatLerpStartValue", CONTROL_FIELD(m_flFloatLerpStartValue)),
    NetProp_Float("m_flFloatLerpEndValue", CONTROL_FIELD(m_flFloatLerpEndValue)),
    NetProp_Float("m_flFloatLerpTransitionTime", CONTROL_FIELD(m_flFloatLerpTransitionTime)),
    NetProp_Int("m_bFloatLerpWrap", CONTROL_FIELD(m_bFloatLerpWrap), 1),
    NetProp_Int("m_nModifyMode", CONTROL_FIELD(m_nModifyMode), 4),
END_NET_RECV_TABLE()
// clang-format on
#undef CONTROL_FIELD
#pragma GCC diagnostic pop

        namespace {

    NetClassEntry g_MaterialModifyControlClass("CMaterialModifyControl",
                                               &C_MaterialModifyControl::CreateNetworked, nullptr,
                                               &DT_MaterialModifyControl::g_RecvTable);

    // Searches within the array's bounds, so a field filled to its last byte without a terminator
    // is detected instead of being read past.
    bool IsTerminated(const char(&field)[kMaterialModifyTextBytes]) {
        return std::memchr(field, '\0', sizeof field) != nullptr;
    }

}  // namespace

// Accepts relative names only. The terminator test must come first, because strchr and strstr
// below read until they meet one. An empty field passes, so callers that need a real name have to
// test for that themselves.
bool MaterialModify_IsUsableName(const char (&field)[kMaterialModifyTextBytes]) {
    if (!IsTerminated(field)) return false;
    if (field[0] == '/' || field[0] == '\\') return false;
    if (std::strchr(field, ':')) return false;  // a drive, or a scheme the file system would follow
    // Two dots are refused wherever they stand: "a/../b" fails, and so does "a..b".
    return std::strstr(field, "..") == nullptr;
}

IClientNetworkable* C_MaterialModifyControl::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_MaterialModifyControl>(entityIndex, serial);
}

NetClassEntry* C_MaterialModifyControl::GetNetClassEntry() { return &g_MaterialModifyControlClass; }

void C_MaterialModifyControl::BeforeDataUpdate(int32_t updateType) {
    C_BaseEntity::BeforeDataUpdate(updateType);
    // Must happen before the new data is written; afterwards the old value is gone and
    // OnDataChanged could not see a change.
    m_bOldAnimCommandsSemaphore = m_bNewAnimCommandsSemaphore;
}

void C_MaterialModifyControl::OnDataChanged(int32_t updateType) {
    if (updateType == DATA_UPDATE_CREATED) {
        // An empty name names nothing: no lookup, no complaint.
        if (m_szMaterialName[0] != '\0') {
            // A refused name leaves m_pMaterial untouched. The message omits the name, since the
            // field may lack the terminator that printing it would rely on.
            if (!MaterialModify_IsUsableName(m_szMaterialName))
                Warning("C_MaterialModifyControl: material name refused\n");
            else if (g_pMaterialSystem)
                m_pMaterial = g_pMaterialSystem->FindMaterial(m_szMaterialName, "Other textures", true);
        }
        // Creation counts as a new command even when the semaphore did not change, so the initial
        // settings are picked up.
        m_bHasNewAnimationCommands = 1;
    }
    // The semaphore's value carries no meaning, only its change: 0 to 1 and 1 to 0 both announce
    // new commands.
    if (m_bNewAnimCommandsSemaphore != m_bOldAnimCommandsSemaphore) m_bHasNewAnimationCommands = 1;
}

const char* C_MaterialModifyControl::GetMaterialVariableName() const {
    // Callers must expect null for a refused name, whereas an empty one comes back as an empty
    // string.
    return MaterialModify_IsUsableName(m_szMaterialVar) ? m_szMaterialVar : nullptr;
}

const char* C_MaterialModifyControl::GetMaterialVariableValue() const {
    // A value is not a name, so slashes, colons and dots are allowed; an unterminated one reads as
    // empty, and the result is never null.
    return IsTerminated(m_szMaterialVarValue) ? m_szMaterialVarValue : "";
}
