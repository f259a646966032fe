// The props, their list and the map-text parsing come with the prop code;
// until then there is never a prop to delete or make.
#include "entities/physpropclientside.h"

void C_PhysPropClientside::RecreateAll() { DestroyAll(); }
void C_PhysPropClientside::DestroyAll() {}

void C_PhysPropClientside::CopyBreakData(const C_BreakableProp* other) {
    if (other) m_iBreakData = other->m_iBreakData;
}
