#include "entities/effectdata.h"

CEffectData::CEffectData()
    : m_vOrigin(0.0f, 0.0f, 0.0f),
      m_vStart(0.0f, 0.0f, 0.0f),
      m_vNormal(0.0f, 0.0f, 0.0f),
      m_vAngles(0.0f, 0.0f, 0.0f) {}
