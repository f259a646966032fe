#include "effects/predictionsystem.h"

namespace {
// Constant-initialised, so it is null before any static constructor links a
// system, whatever order the translation units are initialised in.
constinit IPredictionSystem* g_pPredictionSystemHead = nullptr;
}  // namespace

IPredictionSystem::IPredictionSystem() : m_pNextSystem(g_pPredictionSystemHead) {
    g_pPredictionSystemHead = this;
}

IPredictionSystem::~IPredictionSystem() = default;

IPredictionSystem* IPredictionSystem::GetPredictionSystems() { return g_pPredictionSystemHead; }

void IPredictionSystem::SuppressEvents(bool suppress) {
    for (IPredictionSystem* system = g_pPredictionSystemHead; system; system = system->m_pNextSystem)
        system->SetSuppressEvents(suppress);
}
