/*
 * Tracks which panel holds the input and logs every call under a panel handle; cursor and button
 * calls share one path that stamps them with the current holder.
 */
#include "host/faketoolkitinput.h"

namespace host {

void FakeToolkitInput::Record(ScreenCall::Kind kind, int32_t a, int32_t b) {
    if (m_directed == 0) ++m_undirected;
    ScreenCall call;
    call.kind = kind;
    call.panel = m_directed;
    call.a = a;
    call.b = b;
    m_log.Add(call);
}

void FakeToolkitInput::DirectInputToPanel(tessel::PanelHandle panel) {
    m_directed = panel;
    ScreenCall call;
    call.kind = ScreenCall::Kind::DirectInput;
    call.panel = panel;
    m_log.Add(call);
}

void FakeToolkitInput::ReleaseDirectInput(tessel::PanelHandle panel) {
    // Compared before the holder is cleared. With panel 5 directed, releasing 7 counts one
    // mismatch, logs 7 and still leaves no panel directed.
    if (panel != m_directed) ++m_mismatched;
    m_directed = 0;
    ScreenCall call;
    call.kind = ScreenCall::Kind::ReleaseInput;
    call.panel = panel;
    m_log.Add(call);
}

void FakeToolkitInput::InternalCursorMoved(int32_t x, int32_t y) {
    Record(ScreenCall::Kind::CursorMoved, x, y);
}

void FakeToolkitInput::InternalMousePressed(tessel::MouseCode code) {
    Record(ScreenCall::Kind::MousePressed, code, 0);
}

void FakeToolkitInput::InternalMouseReleased(tessel::MouseCode code) {
    Record(ScreenCall::Kind::MouseReleased, code, 0);
}

}  // namespace host
