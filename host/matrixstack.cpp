/*
 * Keeps the three matrix stacks as vectors that are never empty: the constructor gives each an
 * identity base entry, and Pop refuses to remove it. Push, Pop, Load and MultiplyOrtho act on the
 * stack last chosen with SetMode, while Top and Effective read by mode without changing that
 * choice.
 */
#include "host/matrixstack.h"

namespace host {

MatrixStack::MatrixStack() {
    Matrix4x4_SetIdentity(m_identity);
    m_override = m_identity;
    for (auto& stack : m_stacks) stack.assign(1, m_identity);
}

int32_t MatrixStack::Slot(int32_t mode) {
    switch (mode) {
        case kView: return 0;
        case kProjection: return 1;
        case kModel: return 2;
        default: return -1;
    }
}

bool MatrixStack::SetMode(int32_t mode) {
    if (Slot(mode) < 0) return false;
    m_mode = mode;
    return true;
}

void MatrixStack::Push() {
    // Needs no check for -1: m_mode starts as kView, and SetMode stores only modes that have a
    // slot.
    auto& stack = m_stacks[Slot(m_mode)];
    Matrix4x4 top = stack.back();
    stack.push_back(top);
}

bool MatrixStack::Pop() {
    auto& stack = m_stacks[Slot(m_mode)];
    if (stack.size() <= 1) return false;
    stack.pop_back();
    return true;
}

void MatrixStack::Load(const Matrix4x4& matrix) { m_stacks[Slot(m_mode)].back() = matrix; }

void MatrixStack::LoadIdentity() { Load(m_identity); }

bool MatrixStack::MultiplyOrtho(double left, double top, double right, double bottom, double zNear,
                                double zFar) {
    if (right == left || top == bottom || zFar == zNear) return false;
    Matrix4x4 ortho;
    // With left 0 and right 640 the scale is 2/640 and the offset -1, so x 0 lands on -1, 320 on 0
    // and 640 on 1.
    ortho[0][0] = static_cast<float>(2.0 / (right - left));
    ortho[0][3] = static_cast<float>(-(right + left) / (right - left));
    ortho[1][1] = static_cast<float>(2.0 / (top - bottom));
    ortho[1][3] = static_cast<float>(-(top + bottom) / (top - bottom));
    // At z = -zNear this term and the offset below cancel to 0; at z = -zFar they add up to 1.
    ortho[2][2] = static_cast<float>(1.0 / (zNear - zFar));
    ortho[2][3] = static_cast<float>(zNear / (zNear - zFar));
    ortho[3][3] = 1.0f;
    Matrix4x4& current = m_stacks[Slot(m_mode)].back();
    Matrix4x4_Multiply(current, ortho, current);
    return true;
}

const Matrix4x4& MatrixStack::Top(int32_t mode) const {
    int32_t slot = Slot(mode);
    return slot < 0 ? m_identity : m_stacks[slot].back();
}

const Matrix4x4& MatrixStack::Effective(int32_t mode) const {
    if (mode == kView && m_overrideOn) return m_override;
    return Top(mode);
}

void MatrixStack::SetOverride(bool on, const Matrix4x4& view) {
    m_overrideOn = on;
    // Switching off ignores the given view and keeps the old matrix, which Effective then no
    // longer returns.
    if (on) m_override = view;
}

int32_t MatrixStack::Depth() const {
    int32_t depth = 0;
    for (const auto& stack : m_stacks) depth += static_cast<int32_t>(stack.size()) - 1;
    return depth;
}

}  // namespace host
