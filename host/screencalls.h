// What the in-world screens ask of the engine, in one ordered record across
// the GUI surface's 3D paint, the material system's matrices, binds and quads
// and the toolkit's directed input. Nothing is painted: tests read the calls.
// The record has a fixed capacity reserved up front, so recording never
// allocates inside a frame that is being counted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/materialsystem.h"
#include "engine/tessel.h"
#include "math/matrix4x4.h"

namespace host {

struct ScreenCall {
    enum class Kind : int32_t {
        Paint3D,     // panel, matrix, a = pixel width, b = pixel height, world sizes
        MatrixMode,  // a = mode
        PushMatrix,
        LoadMatrix,  // matrix
        PopMatrix,
        Bind,           // material
        Quad,           // corners
        DirectInput,    // panel
        ReleaseInput,   // panel
        CursorMoved,    // a = x, b = y
        MousePressed,   // a = button code
        MouseReleased,  // a = button code
        RenderTarget,   // texture (null: the back buffer)
        Viewport,       // a, b = x, y; c, d = width, height
        ClearColor,     // a, b, c, d = red, green, blue, alpha
        ClearBuffers,   // a = colour, b = depth, c = stencil (1 or 0)
    };
    Kind kind = Kind::Paint3D;
    tessel::PanelHandle panel = 0;
    Matrix4x4 matrix;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0;
    const ITexture* texture = nullptr;  // not owned
    float worldWide = 0.0f;
    float worldTall = 0.0f;
    const IMaterial* material = nullptr;  // not owned
    MaterialQuadVertex corners[4];
};

class ScreenCallLog {
public:
    static constexpr size_t kDefaultCapacity = 4096;
    explicit ScreenCallLog(size_t capacity = kDefaultCapacity);

    // Calls past the capacity are counted, not kept.
    void Add(const ScreenCall& call);
    // The log holds only records: Forget drops them all, and the count of
    // those past the capacity.
    void Forget();
    bool HoldsNothing() const { return m_calls.empty() && m_dropped == 0; }
    const std::vector<ScreenCall>& Calls() const { return m_calls; }
    int32_t Count(ScreenCall::Kind kind) const;
    int32_t Dropped() const { return m_dropped; }
    static const char* KindName(ScreenCall::Kind kind);

private:
    std::vector<ScreenCall> m_calls;
    size_t m_capacity;
    int32_t m_dropped = 0;
};

}  // namespace host
