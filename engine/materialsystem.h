// The engine's material system ("VMaterialSystem076"): the operations the
// module calls on it, on its materials and on its textures. Materials and
// textures are reference counted; a holder adds one reference while it keeps
// a pointer and drops it when done.
#pragma once
#include <cstdint>

#include "engine/forward.h"
#include "engine/materialmesh.h"
#include "math/vector.h"

struct Matrix4x4;

// The matrix stack that MatrixMode makes current.
enum MaterialMatrixMode : int32_t {
    MATERIAL_VIEW = 0,
    MATERIAL_PROJECTION = 1,
    MATERIAL_MODEL = 10,
};

// One corner of a quad: a position in the current model space and the
// texture coordinates there.
struct MaterialQuadVertex {
    Vector position;
    float s = 0.0f;
    float t = 0.0f;
};

class ITexture;

// Stencil test and write state: enable, comparison (1 never .. 8 always),
// the operations on fail, depth fail and pass (1 keep .. 8 decrement), the
// reference value and the masks.
struct MaterialStencilState {
    bool enable = false;
    int32_t failOp = 1, zFailOp = 1, passOp = 1;
    int32_t compareFunc = 8;
    int32_t reference = 0;
    uint32_t testMask = 0xFFFFFFFFu, writeMask = 0xFFFFFFFFu;
};

// An occlusion query; kInvalidOcclusionQuery when none could be made.
using OcclusionQueryHandle_t = uint16_t;
constexpr OcclusionQueryHandle_t kInvalidOcclusionQuery = 0xFFFF;

// A rectangle of a render target or texture, in texels.
struct MaterialRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The kind of value a material variable holds. A variable the material names
// but that has no value yet is undefined.
enum MaterialVarType_t : int32_t {
    MATERIAL_VAR_TYPE_FLOAT = 0,
    MATERIAL_VAR_TYPE_STRING = 1,
    MATERIAL_VAR_TYPE_VECTOR = 2,
    MATERIAL_VAR_TYPE_TEXTURE = 3,
    MATERIAL_VAR_TYPE_INT = 4,
    MATERIAL_VAR_TYPE_FOURCC = 5,
    MATERIAL_VAR_TYPE_UNDEFINED = 6,
    MATERIAL_VAR_TYPE_MATRIX = 7,
};

// One variable of a material. The material owns it; holders keep plain
// pointers for as long as the material lives.
class IMaterialVar {
public:
    virtual MaterialVarType_t GetType() const = 0;
    virtual float GetFloatValue() const = 0;
    virtual int32_t GetIntValue() const = 0;
    // Null when the variable holds no texture.
    virtual ITexture* GetTextureValue() = 0;
    virtual void SetFloatValue(float value) = 0;
    virtual void SetIntValue(int32_t value) = 0;
    virtual void SetTextureValue(ITexture* texture) = 0;
    // Components of a vector variable, 1 to 4 as the material system keeps
    // them; callers still bound it by their own buffer.
    virtual int32_t VectorSize() const = 0;
    // Copies the first count components into values.
    virtual void GetVecValue(float* values, int32_t count) const = 0;
    // Makes the variable a vector of count components.
    virtual void SetVecValue(const float* values, int32_t count) = 0;
    // Makes the variable a 4 x 4 matrix.
    virtual void SetMatrixValue(const Matrix4x4& matrix) = 0;
    // Whether the material gave the variable a value; the material system's
    // defaults for a shader's parameters do not count.
    virtual bool IsDefined() const = 0;
    // The texture of one animation frame; null when the variable holds none.
    virtual ITexture* GetTextureFrameValue(int32_t frame) = 0;
    // ---- Every kind (appended) ----
    // The name the material gives the variable, e.g. "$basetexture".
    virtual const char* GetName() const = 0;
    // The value as text, whatever its kind; never null.
    virtual const char* GetStringValue() const = 0;
    // Parses the text the way a material file's value is read: "[x y z]"
    // gives a vector, a number an int or a float, anything else a string.
    virtual void SetValueFromText(const char* text) = 0;
    // The identity for a variable that holds no matrix.
    virtual const Matrix4x4& GetMatrixValue() const = 0;

protected:
    ~IMaterialVar() = default;
};

class IMaterial {
public:
    virtual void IncrementReferenceCount() = 0;
    virtual void DecrementReferenceCount() = 0;
    // True for the stand-in the material system answers for a missing name.
    virtual bool IsErrorMaterial() const = 0;
    virtual const char* GetName() const = 0;
    // Never null: a name the material lacks gives a variable of undefined
    // kind and clears found (when given); complain asks for a warning then.
    virtual IMaterialVar* FindVar(const char* name, bool* found, bool complain = true) = 0;
    // ---- Shadows (appended) ----
    // Factors 0..1 the material's colour is multiplied by when drawn.
    virtual void ColorModulate(float r, float g, float b) = 0;
    // ---- View frame (appended) ----
    // Whether drawing the material reads a copy of the frame drawn so far:
    // the full-frame texture, or the smaller power-of-two one.
    virtual bool NeedsFullFrameBufferTexture() = 0;
    virtual bool NeedsPowerOfTwoFrameBufferTexture() = 0;
    // ---- Material size, frames and pages (appended) ----
    // Texels the material is drawn at (its base texture's size).
    virtual int32_t GetMappingWidth() = 0;
    virtual int32_t GetMappingHeight() = 0;
    // Frames of the base texture's flip-book; 1 for a still one. Callers
    // still treat 0 or less as none.
    virtual int32_t GetNumAnimationFrames() = 0;
    // A material may be a rectangle of a shared page material: the page
    // (null when it is not in one) and where the rectangle lies, as two
    // fractions of the page's width and height each.
    virtual bool InMaterialPage() = 0;
    virtual IMaterial* GetMaterialPage() = 0;
    virtual void GetMaterialOffset(float* offset) = 0;
    virtual void GetMaterialScale(float* scale) = 0;
    // Rebuilds the render state after a variable that shapes it (a sprite's
    // render mode) changed.
    virtual void RecomputeStateSnapshots() = 0;
    // ---- Appended ----
    // True when the material blends with what is behind it.
    virtual bool IsTranslucent() = 0;

protected:
    ~IMaterial() = default;
};

class ITexture {
public:
    virtual void IncrementReferenceCount() = 0;
    virtual void DecrementReferenceCount() = 0;
    // ---- Animated textures (appended) ----
    // Frames of a flip-book texture; 1 for a still one. The count is the
    // material system's own, so callers still treat 0 or less as none.
    virtual int32_t GetNumAnimationFrames() = 0;
    // ---- View frame (appended) ----
    // Texels as the texture was made.
    virtual int32_t GetActualWidth() = 0;
    virtual int32_t GetActualHeight() = 0;
    // ---- Appended ----
    // True for the stand-in the material system answers for a missing name.
    virtual bool IsError() = 0;

protected:
    ~ITexture() = default;
};

// Called when the material system lets go of its render resources (a lost
// device, a video-mode change); holders of render targets must drop them.
using MaterialBufferReleaseFunc_t = void (*)();
// Called once the material system has its render resources again; render
// targets are back but hold nothing, so what was drawn into them must be
// drawn again.
using MaterialBufferRestoreFunc_t = void (*)();

class IMaterialSystem {
public:
    // Never null: a name that is not found gives the error material;
    // complain asks for a warning when that happens, complainPrefix leads it.
    virtual IMaterial* FindMaterial(const char* name, const char* textureGroup, bool complain = true,
                                    const char* complainPrefix = nullptr) = 0;
    // A render target; null name for an anonymous one. The new texture comes
    // with one reference, which passes to the caller.
    virtual ITexture* CreateRenderTargetTexture(const char* name, int32_t width, int32_t height,
                                                int32_t sizeMode, int32_t imageFormat, int32_t depthMode,
                                                uint32_t textureFlags, uint32_t renderTargetFlags) = 0;
    // Loads what the materials found since the last call need.
    virtual void CacheUsedMaterials() = 0;
    // Never null: a name not found in the group gives the error texture;
    // complain asks for a warning when that happens. No reference is added.
    virtual ITexture* FindTexture(const char* name, const char* textureGroup, bool complain = true) = 0;
    // Adds a function called each time the render resources are released.
    virtual void AddReleaseFunc(MaterialBufferReleaseFunc_t func) = 0;
    // While on, the system accepts all work and draws nothing.
    virtual void SetInStubMode(bool on) = 0;
    // Clears the buffers of the current render target.
    virtual void ClearBuffers(bool clearColor, bool clearDepth, bool clearStencil) = 0;
    // The matrix stack that the next push, load and pop act on.
    virtual void MatrixMode(MaterialMatrixMode mode) = 0;
    virtual void PushMatrix() = 0;
    virtual void LoadMatrix(const Matrix4x4& matrix) = 0;
    virtual void PopMatrix() = 0;
    // The material the next mesh is drawn with; the caller keeps its reference.
    virtual void Bind(IMaterial* material) = 0;
    // One quad mesh of four corners in order around its edge, drawn with the
    // bound material.
    virtual void DrawQuad(const MaterialQuadVertex (&corners)[4]) = 0;
    // ---- Drawing into render targets (appended) ----
    // The colour ClearBuffers fills the colour buffer with.
    virtual void ClearColor4ub(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
    // Where drawing goes: a render target, or null for the back buffer. The
    // caller keeps its reference.
    virtual void SetRenderTarget(ITexture* texture) = 0;
    virtual ITexture* GetRenderTarget() = 0;
    // The rectangle of the render target drawing goes to, in texels.
    virtual void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    // Width in pixels that a sphere covers in the view being drawn.
    virtual float ComputePixelWidthOfSphere(const Vector& origin, float radius) = 0;
    // Functions called each time the render resources come back.
    virtual void AddRestoreFunc(MaterialBufferRestoreFunc_t func) = 0;
    virtual void RemoveRestoreFunc(MaterialBufferRestoreFunc_t func) = 0;
    // Lets the system free what it still keeps for render targets whose
    // holders have released them; flags 0 asks for nothing more.
    virtual void ReleaseRenderTargetResources(int32_t flags) = 0;
    // ---- Dynamic meshes (appended) ----
    // The mesh the client writes its own geometry into, drawn with the
    // material (null: the bound one); buffered meshes may batch several
    // draws. Never null; the system owns it and it stays valid.
    virtual IMaterialMesh* GetDynamicMesh(bool buffered, IMaterial* material = nullptr) = 0;
    // ---- View frame (appended) ----
    // Bracket one drawn frame (or a screenshot's).
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Submits the queued work; flushHardware also waits for the device.
    virtual void Flush(bool flushHardware) = 0;
    // 0 turns fog off for what is drawn next.
    virtual void FogMode(int32_t mode) = 0;
    // Linear scale applied when the HDR picture is tone-mapped.
    virtual void SetToneMappingScaleLinear(const Vector& scale) = 0;
    // Draws the material over a screen rectangle, sampling the texture
    // region (texels, inclusive) of a texture of the given size.
    virtual void DrawScreenSpaceRectangle(IMaterial* material, int32_t destX, int32_t destY, int32_t width,
                                          int32_t height, float srcLeft, float srcTop, float srcRight,
                                          float srcBottom, int32_t textureWidth, int32_t textureHeight) = 0;
    virtual void GetBackBufferDimensions(int32_t& width, int32_t& height) = 0;
    // Copies a rectangle of render target `renderTarget` (null rectangles:
    // all of it) into the texture, scaled to the destination rectangle.
    virtual void CopyRenderTargetToTextureEx(ITexture* texture, int32_t renderTarget,
                                             const MaterialRect* source, const MaterialRect* dest) = 0;
    // The texture materials that read the frame buffer sample for `index`.
    virtual void SetFrameBufferCopyTexture(ITexture* texture, int32_t index) = 0;
    // Reads back a rectangle of the current render target as 24-bit RGB
    // (width x height x 3 bytes into data).
    virtual void ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* data) = 0;
    // ---- Matrices (appended) ----
    // These act on the stack MatrixMode made current.
    virtual void LoadIdentity() = 0;
    // Multiplies the current matrix by an orthographic projection of the box.
    virtual void Ortho(double left, double top, double right, double bottom, double zNear, double zFar) = 0;
    virtual void GetMatrix(MaterialMatrixMode mode, Matrix4x4& out) = 0;
    // While on, draws use `view` as the view matrix whatever the view stack
    // holds; the pointer is read at the call only and may be null when off.
    virtual void SetMatrixOverride(bool on, const Matrix4x4* view) = 0;
    // ---- Render state (appended) ----
    // The part of the depth buffer's range what is drawn next writes to.
    virtual void DepthRange(float zNear, float zFar) = 0;
    // A world plane (normal x, y, z, distance) that clips what is drawn next;
    // planes stack.
    virtual void PushCustomClipPlane(const float* plane) = 0;
    virtual void PopCustomClipPlane() = 0;
    // Clips away what is above (mode 1) or below (mode 2) the height; 0 off.
    virtual void SetHeightClipMode(int32_t mode) = 0;
    virtual void SetHeightClipZ(float z) = 0;
    virtual void FogStart(float start) = 0;
    virtual void FogEnd(float end) = 0;
    virtual void FogColor3ub(uint8_t r, uint8_t g, uint8_t b) = 0;
    virtual void SetStencilState(const MaterialStencilState& state) = 0;
    virtual Vector GetToneMappingScaleLinear() = 0;
    // Occlusion queries count the pixels drawn between Begin and End; the
    // count is -1 while the device has not answered yet.
    virtual OcclusionQueryHandle_t CreateOcclusionQueryObject() = 0;
    virtual void DestroyOcclusionQueryObject(OcclusionQueryHandle_t query) = 0;
    virtual void BeginOcclusionQueryDrawing(OcclusionQueryHandle_t query) = 0;
    virtual void EndOcclusionQueryDrawing(OcclusionQueryHandle_t query) = 0;
    virtual int32_t OcclusionQuery_GetNumPixelsRendered(OcclusionQueryHandle_t query) = 0;
    // ---- Scene passes (appended) ----
    // The fog colour set last (three bytes).
    virtual void GetFogColor(uint8_t* rgb) = 0;
    // The height of the water plane fog is measured from.
    virtual void SetFogZ(float z) = 0;
    // What SetFrameBufferCopyTexture set for the index; null when none.
    virtual ITexture* GetFrameBufferCopyTexture(int32_t index) = 0;
    // True while the flashlight's additive pass is being drawn.
    virtual bool GetFlashlightMode() = 0;
    // ---- Debug overlays (appended) ----
    // Bracket drawing the frame-buffer copy textures on screen.
    virtual void BeginFrameBufferCopyOverlay() = 0;
    virtual void EndFrameBufferCopyOverlay() = 0;
    // ---- Proxy data (appended) ----
    // Bind, handing `proxyData` (an entity's renderable, or null) to the
    // material's proxies for this bind.
    virtual void BindWithProxyData(IMaterial* material, void* proxyData) = 0;
    // ---- View-space drawing (appended) ----
    // While on, user clip planes are transformed by `worldToView` instead of
    // the current view matrix, so that what is drawn with an identity view
    // matrix in view space is still clipped where the world's planes lie.
    // The pointer is read at the call only and may be null when off.
    virtual void SetClipTransformOverride(bool on, const Matrix4x4* worldToView) = 0;

protected:
    ~IMaterialSystem() = default;
};
