// The toolkit's internal input as in-world screens drive it: which panel the
// input is directed to, and every directed call in order in the shared
// screen record. Calls made while no panel holds the input are counted too,
// since a screen that sends them has lost track of its focus.
#pragma once
#include <cstdint>

#include "engine/tessel.h"
#include "host/screencalls.h"

namespace host {

class FakeToolkitInput final : public tessel::IInputInternal {
public:
    explicit FakeToolkitInput(ScreenCallLog& log) : m_log(log) {}

    void DirectInputToPanel(tessel::PanelHandle panel) override;
    void ReleaseDirectInput(tessel::PanelHandle panel) override;
    void InternalCursorMoved(int32_t x, int32_t y) override;
    void InternalMousePressed(tessel::MouseCode code) override;
    void InternalMouseReleased(tessel::MouseCode code) override;

    // The panel the input goes to; 0 when none.
    tessel::PanelHandle Directed() const { return m_directed; }
    // Cursor and button calls that arrived with no panel directed, and
    // releases naming a panel other than the directed one.
    int32_t Undirected() const { return m_undirected; }
    int32_t MismatchedReleases() const { return m_mismatched; }

private:
    void Record(ScreenCall::Kind kind, int32_t a, int32_t b);

    ScreenCallLog& m_log;
    tessel::PanelHandle m_directed = 0;
    int32_t m_undirected = 0;
    int32_t m_mismatched = 0;
};

}  // namespace host
