// The fake material system's matrices: one stack per matrix mode (view,
// projection, model), each starting as the identity, with the view override
// that replaces what draws see as the view matrix while it is on.
#pragma once
#include <cstdint>
#include <vector>

#include "math/matrix4x4.h"

namespace host {

class MatrixStack {
public:
    MatrixStack();

    // Selects the stack later calls act on; an unknown mode is refused and
    // leaves the current one selected.
    bool SetMode(int32_t mode);
    int32_t Mode() const { return m_mode; }

    // Pushes a copy of the current top.
    void Push();
    // False (nothing changes) when only the base entry is left.
    bool Pop();
    void Load(const Matrix4x4& matrix);
    void LoadIdentity();
    // Multiplies the top on the right by an orthographic projection that maps
    // left..right to -1..1 and top..bottom to 1..-1, and, looking down -z,
    // depth -zNear..-zFar to 0..1. A zero-width range leaves the top alone.
    bool MultiplyOrtho(double left, double top, double right, double bottom, double zNear, double zFar);

    // The top of a mode's stack as stored (the identity for unknown modes).
    const Matrix4x4& Top(int32_t mode) const;
    // What a draw sees: the view's top, or the override while it is on.
    const Matrix4x4& Effective(int32_t mode) const;
    void SetOverride(bool on, const Matrix4x4& view);
    bool OverrideOn() const { return m_overrideOn; }

    // Entries pushed above the base, over all stacks.
    int32_t Depth() const;

    static constexpr int32_t kView = 0;
    static constexpr int32_t kProjection = 1;
    static constexpr int32_t kModel = 10;

private:
    static int32_t Slot(int32_t mode);
    std::vector<Matrix4x4> m_stacks[3];
    int32_t m_mode = kView;
    bool m_overrideOn = false;
    Matrix4x4 m_override;
    Matrix4x4 m_identity;
};

}  // namespace host
