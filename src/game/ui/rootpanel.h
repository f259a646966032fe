// The client root panel: the invisible full-screen parent of the viewport
// and the HUD.
#pragma once
#include <cstdint>

namespace qm::dialog {

class root {
public:
    explicit root(uint32_t parent) : m_Parent(parent) {}
    uint32_t Parent() const { return m_Parent; }
    // The toolkit sizes the root to the screen once it is a toolkit panel;
    // until then it has the size it is given.
    void SetSize(int32_t width, int32_t height) {
        m_Width = width;
        m_Height = height;
    }
    void GetSize(int32_t& width, int32_t& height) const {
        width = m_Width;
        height = m_Height;
    }

private:
    uint32_t m_Parent;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

}  // namespace qm::dialog

// Makes the root under the engine's client-module panel; the global stays
// null when allocation fails.
void Create_ClientRootPanel();
void Destroy_ClientRootPanel();
// The root's toolkit handle; 0 when there is no root.
uint32_t Get_ClientRootPanel();
// The root itself; null when there is none.
qm::dialog::root* Get_ClientRoot();
