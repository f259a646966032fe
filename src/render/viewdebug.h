// The view's debug overlays, drawn last in each full view: colour-space test
// filters, the shadow texture, any material by name, the water and camera
// render targets, the frame-buffer copies and the flashlight's depth. With
// the default settings nothing draws.
#pragma once
#include <cstdint>

class ConVar;
class IMaterial;

// The switches and sizes of the overlays (pixels for the sizes).
extern ConVar mat_yuv;
extern ConVar mat_hsv;
extern ConVar cl_drawshadowtexture;
extern ConVar cl_drawmaterial;
extern ConVar mat_showwatertextures;
extern ConVar mat_wateroverlaysize;
extern ConVar mat_showcamerarendertarget;
extern ConVar mat_camerarendertargetoverlaysize;
extern ConVar mat_showframebuffertexture;
extern ConVar mat_framebuffercopyoverlaysize;
extern ConVar r_flashlightdrawdepth;
// Wireframe drawing for sprites, beams, glows, particles and detail props.
extern ConVar mat_wireframe;

// The named material ("Other textures") as a quad from (x, y) to (x + w,
// y + h) in screen pixels; nothing when it is missing.
void View_DrawDebugMaterialQuad(const char* materialName, int32_t x, int32_t y, int32_t w, int32_t h);
// A water render target's material in cell (column, row) of
// "mat_wateroverlaysize" pixels; flip shows it upright.
void View_DrawWaterTextureOverlay(const char* materialName, int32_t column, int32_t row, bool flip);
// "debug/debugfbtexture<index>" in cell (index, 0) of
// "mat_framebuffercopyoverlaysize" pixels.
void View_DrawFrameBufferTextureOverlay(int32_t index);
// The named material at (100, 100) at its own mapping size.
void View_DrawMaterialAtTextureSize(const char* materialName);

// The engine's DirectX support level; 0 before start-up binds the engine.
int32_t DXSupportLevel();

// Copies the view rectangle into full-frame texture 0 and draws the
// material over it: the way a material that reads the frame it covers is
// put on screen.
void View_DrawMaterialOverFullFrame(IMaterial* material, int32_t x, int32_t y, int32_t width, int32_t height);
