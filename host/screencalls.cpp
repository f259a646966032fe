/*
 * Keeps calls in the order they arrive until the capacity is reached, and from then on only counts
 * them. A full log therefore holds the earliest calls and lacks the latest, until Forget starts it
 * afresh.
 */
#include "host/screencalls.h"

namespace host {

ScreenCallLog::ScreenCallLog(size_t capacity) : m_capacity(capacity) { m_calls.reserve(capacity); }

void ScreenCallLog::Add(const ScreenCall& call) {
    if (m_calls.size() >= m_capacity) {
        ++m_dropped;
        return;
    }
    m_calls.push_back(call);
}

void ScreenCallLog::Forget() {
    // Clearing a vector keeps its storage, so the constructor's reservation still serves the next
    // round of recording.
    m_calls.clear();
    m_dropped = 0;
}

// Sees only the kept calls: with a capacity of 2 and three quads added, this gives 2 for Quad and
// Dropped gives 1.
int32_t ScreenCallLog::Count(ScreenCall::Kind kind) const {
    int32_t n = 0;
    for (const ScreenCall& call : m_calls)
        if (call.kind == kind) ++n;
    return n;
}

const char* ScreenCallLog::KindName(ScreenCall::Kind kind) {
    switch (kind) {
        case ScreenCall::Kind::Paint3D:
            return "Paint3D";
        case ScreenCall::Kind::MatrixMode:
            return "MatrixMode";
        case ScreenCall::Kind::PushMatrix:
            return "PushMatrix";
        case ScreenCall::Kind::LoadMatrix:
            return "LoadMatrix";
        case ScreenCall::Kind::PopMatrix:
            return "PopMatrix";
        case ScreenCall::Kind::Bind:
            return "Bind";
        case ScreenCall::Kind::Quad:
            return "Quad";
        case ScreenCall::Kind::DirectInput:
            return "DirectInput";
        case ScreenCall::Kind::ReleaseInput:
            return "ReleaseInput";
        case ScreenCall::Kind::CursorMoved:
            return "CursorMoved";
        case ScreenCall::Kind::MousePressed:
            return "MousePressed";
        case ScreenCall::Kind::MouseReleased:
            return "MouseReleased";
        case ScreenCall::Kind::RenderTarget:
            return "RenderTarget";
        case ScreenCall::Kind::Viewport:
            return "Viewport";
        case ScreenCall::Kind::ClearColor:
            return "ClearColor";
        case ScreenCall::Kind::ClearBuffers:
            return "ClearBuffers";
    }
    // Reached only by a value outside the enumerators, so callers can print the result without a
    // null check.
    return "?";
}

}  // namespace host
