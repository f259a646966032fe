// The client root panel: the invisible full-screen parent of the viewport
// and the HUD.
#pragma once
#include <cstdint>

namespace qm::dialog {

class root {
public:
    explicit root(uint32_t parent) : m_Parent(parent) {}
    uint32_t Parent() const { return m_Parent; }

private:
    uint32_t m_Parent;
};

}  // namespace qm::dialog

// Makes the root under the engine's client-module panel; the global stays
// null when allocation fails.
void Create_ClientRootPanel();
void Destroy_ClientRootPanel();
// The root's toolkit handle; 0 when there is no root.
uint32_t Get_ClientRootPanel();
