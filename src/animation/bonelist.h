// A pose handed to the tools: the position and rotation of each bone
// relative to its parent. A list goes back the way it was made, so a list
// living inside another record is never freed by mistake.
#pragma once
#include <cstdint>

#include "math/matrix.h"
#include "math/vector.h"

class CBoneList {
public:
    static constexpr int32_t kMaxBones = 128;

    // An empty list that Release will not free (one kept elsewhere).
    CBoneList();
    CBoneList(const CBoneList&) = delete;
    CBoneList& operator=(const CBoneList&) = delete;

    // A new empty list for Release to free; null when memory runs out.
    static CBoneList* Alloc();
    // Frees a list made by Alloc; any other is left alone with a warning.
    void Release();

    bool IsAllocated() const { return m_bShouldDelete; }

    int32_t m_nBones = 0;  // 0..kMaxBones
    Vector m_vecPos[kMaxBones];
    Quaternion m_quatRot[kMaxBones];

private:
    bool m_bShouldDelete = false;
};
