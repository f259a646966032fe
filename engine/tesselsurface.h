// The engine's GUI services that draw and describe: the drawing surface,
// schemes, localised text and the system clock. The toolkit binds them at
// start-up beside the panel, toolkit and input services of tessel.h.
#pragma once
#include <cstdint>

#include "lattice/color.h"

struct Matrix4x4;
class KeyValues;
class IFileSystem;

// A font of the surface; 0 is none.
using HFont = uint32_t;

namespace tessel {

using PanelHandle = uint32_t;
// A loaded scheme of the scheme service; 0 is none.
using SchemeHandle = uint32_t;

class IImage;
class IWebView;
class IHTMLEvents;

// Features the surface may support (SupportsFeature).
enum SurfaceFeature : int32_t {
    SURFACE_FEATURE_ESCAPE_KEY = 3,
    SURFACE_FEATURE_MINIMIZE_MAXIMIZE = 5,
    SURFACE_FEATURE_WEB_VIEW_DRAWS_ITSELF = 7,
};

// A corner of a textured polygon: position in pixels, texture coordinates.
struct SurfaceVertex {
    float x = 0.0f, y = 0.0f;
    float s = 0.0f, t = 0.0f;
};

class ISurfaceService {
public:
    // The surface's root panel; 0 when there is none.
    virtual PanelHandle GetEmbeddedPanel() = 0;
    // Drawing after a push is relative to the panel (inside its insets when
    // asked) and clipped to it; a pop returns to the context before.
    virtual void PushMakeCurrent(PanelHandle panel, bool useInsets) = 0;
    virtual void PopMakeCurrent(PanelHandle panel) = 0;

    virtual void DrawSetColor(Color colour) = 0;
    virtual void DrawSetColor(int32_t r, int32_t g, int32_t b, int32_t a) = 0;
    // Rectangles cover x0 <= x < x1, y0 <= y < y1 of the current context.
    virtual void DrawFilledRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    virtual void DrawOutlinedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    virtual void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    virtual void DrawPolyLine(const int32_t* x, const int32_t* y, int32_t count) = 0;

    virtual void DrawSetTextFont(HFont font) = 0;
    virtual void DrawSetTextColor(Color colour) = 0;
    virtual void DrawSetTextPos(int32_t x, int32_t y) = 0;
    // Text is drawn in the order given; the position advances past it.
    // drawType 0 is the only kind the toolkit asks for.
    virtual void DrawPrintText(const char16_t* text, int32_t length, int32_t drawType) = 0;
    virtual void DrawUnicodeChar(char16_t character) = 0;
    virtual void DrawFlushText() = 0;

    // The texture already bound to a file; -1 when none.
    virtual int32_t DrawGetTextureId(const char* fileName) = 0;
    // The file behind a texture into a buffer of `bytes` bytes (512 by the
    // toolkit); false for an unknown texture.
    virtual bool DrawGetTextureFile(int32_t id, char* fileName, int32_t bytes) = 0;
    virtual void DrawSetTextureFile(int32_t id, const char* fileName, int32_t hardwareFilter,
                                    bool forceReload) = 0;
    virtual void DrawSetTexture(int32_t id) = 0;
    virtual void DrawGetTextureSize(int32_t id, int32_t& wide, int32_t& tall) = 0;
    virtual void DrawTexturedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    virtual int32_t CreateNewTextureID(bool procedural) = 0;
    // The part (s0, t0)..(s1, t1) of the current texture, in texture
    // coordinates 0 to 1, stretched over the rectangle.
    virtual void DrawTexturedSubRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float s0, float t0,
                                     float s1, float t1) = 0;

    // The screen in pixels, and the design resolution proportional layouts
    // are written for.
    virtual void GetScreenSize(int32_t& wide, int32_t& tall) = 0;
    virtual void GetProportionalBase(int32_t& wide, int32_t& tall) = 0;
    // The usable part of the desktop.
    virtual void GetWorkspaceBounds(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) = 0;

    virtual void CreatePopup(PanelHandle panel, bool minimised, bool showTaskbarIcon, bool disabled,
                             bool mouseInput, bool keyboardInput) = 0;
    virtual void MovePopupToFront(PanelHandle panel) = 0;
    virtual void MovePopupToTop(PanelHandle panel) = 0;
    virtual void MovePopupToBack(PanelHandle panel) = 0;
    // Popups in z order, back first.
    virtual int32_t GetPopupCount() = 0;
    virtual PanelHandle GetPopup(int32_t index) = 0;
    // The operating-system window of a popup.
    virtual void SetMinimized(PanelHandle panel, bool minimised) = 0;
    virtual bool IsMinimized(PanelHandle panel) = 0;
    virtual void FlashWindow(PanelHandle panel, bool state) = 0;
    virtual void SetTitle(PanelHandle panel, const char16_t* title) = 0;
    virtual bool SupportsFeature(int32_t feature) = 0;

    virtual void FinishPaint(PanelHandle panel) = 0;
    // False: the panel cannot be painted now; the caller invalidates it and
    // skips it.
    virtual bool PaintChildNow(PanelHandle panel) = 0;
    virtual void PaintTraverse(PanelHandle panel) = 0;
    virtual void Invalidate(PanelHandle panel) = 0;
    // Scheme and layout of the subtree are settled when this returns.
    virtual void SolveTree(PanelHandle panel, bool force) = 0;

    // The shape of the mouse cursor (0 none, 1 arrow, 2 and on the others).
    virtual void SetCursorShape(int32_t shape) = 0;
    // Drop targets are searched only when both answer true.
    virtual bool HasWindowFocus() = 0;
    virtual bool IsCursorWithinWindow(int32_t x, int32_t y) = 0;
    virtual void CalculateMouseVisible() = 0;

    // Scales the alpha of everything drawn, 0..1.
    virtual void SetAlphaMultiplier(float alpha) = 0;
    virtual float GetAlphaMultiplier() = 0;

    // Line height of a font, pixels.
    virtual int32_t GetFontTall(HFont font) = 0;
    // A character's lead-in, ink and lead-out widths; a + b + c advances the
    // text position.
    virtual void GetCharABCwide(HFont font, char16_t character, int32_t& a, int32_t& b, int32_t& c) = 0;
    virtual int32_t GetCharacterWidth(HFont font, char16_t character) = 0;

    // Played once.
    virtual void PlaySound(const char* fileName) = 0;
    // The icon the desktop shows for a file; null when none.
    virtual IImage* GetIconImageForFullPath(const char* fullPath) = 0;

    virtual IWebView* CreateWebView(IHTMLEvents* events, PanelHandle panel) = 0;
    virtual void RefreshWebView(IWebView* view) = 0;
    virtual void DeleteWebView(IWebView* view) = 0;

    // Another interface of the object behind the surface, by version string.
    virtual void* QueryInterface(const char* version) = 0;
    // Mouse look: whether the cursor is drawn, and whether it is held in
    // place for the game (locked) rather than free for the GUI.
    virtual bool IsCursorVisible() = 0;
    virtual bool IsCursorLocked() = 0;
    // Paints the panel onto a world rectangle: its pixels (0, 0) .. (pixelWide,
    // pixelTall) cover worldWide by worldTall units running along the matrix's
    // x axis and down its y axis from the matrix's origin.
    virtual void DrawPanelIn3DSpace(PanelHandle panel, const Matrix4x4& panelToWorld, int32_t pixelWide,
                                    int32_t pixelTall, float worldWide, float worldTall) = 0;
    // ---- Bitmap controls (appended) ----
    // A convex polygon of the current texture in the draw colour; corners in
    // the current panel's pixels, each with its texture coordinates 0..1.
    virtual void DrawTexturedPolygon(int32_t count, const SurfaceVertex* corners) = 0;
    // Told before a window's layout is reverted to its saved file; `state`
    // is 0. The surface may drop what it keeps of the window.
    virtual void PrepareWindowRevert(PanelHandle panel, int32_t state) = 0;

protected:
    ~ISurfaceService() = default;
};

// A scheme's border: it paints around a panel and takes insets from it.
class IBorder {
public:
    virtual void Paint(PanelHandle panel) = 0;
    virtual void GetInset(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) = 0;
    // 0 plain, 1 and 2 the scheme's rounded kinds.
    virtual int32_t GetBackgroundType() = 0;
    // The name the scheme knows it by; never null.
    virtual const char* GetName() = 0;
    // The border around a rectangle of the current drawing context.
    virtual void PaintRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;

protected:
    ~IBorder() = default;
};

// One loaded scheme: named fonts, colours and borders.
class IScheme {
public:
    virtual HFont GetFont(const char* name, bool proportional) = 0;
    virtual const char* GetFontName(HFont font) = 0;
    // The named colour, or `fallback` when the scheme has none by that name.
    virtual Color GetColor(const char* name, Color fallback) = 0;
    virtual IBorder* GetBorder(const char* name) = 0;
    // A scheme setting as written (a number, a name), or "" when the scheme
    // has none by that name. Never null; valid while the scheme is loaded.
    virtual const char* GetResourceString(const char* name) = 0;

protected:
    ~IScheme() = default;
};

class ISchemeService {
public:
    virtual SchemeHandle GetDefaultScheme() = 0;
    // 0 when no scheme has the name.
    virtual SchemeHandle GetScheme(const char* name) = 0;
    // Null for an unknown handle.
    virtual IScheme* GetIScheme(SchemeHandle scheme) = 0;
    // A design-resolution value scaled for the screen, and back.
    virtual int32_t GetProportionalScaledValueEx(SchemeHandle scheme, int32_t value) = 0;
    virtual int32_t GetProportionalNormalizedValueEx(SchemeHandle scheme, int32_t value) = 0;
    virtual IImage* GetImage(const char* name, bool filtered) = 0;
    virtual void ReloadSchemes() = 0;
    // Loads a scheme file under the name `tag` (loading a tag again
    // replaces it), its proportional values scaled for `sizingPanel`; 0 when
    // the file cannot be read.
    virtual SchemeHandle LoadSchemeFromFileEx(PanelHandle sizingPanel, const char* fileName, const char* tag) = 0;

protected:
    ~ISchemeService() = default;
};

class ILocalizeService {
public:
    // The wide text of a token; a leading "#" is not part of the name.
    // Null when unknown.
    // The text is the service's, valid until its tables change.
    virtual const char16_t* Find(const char* token) = 0;
    // The index of a token named without "#"; -1 when unknown.
    virtual int32_t FindIndex(const char* token) = 0;
    // The text of an index; null when there is none.
    virtual const char16_t* GetValueByIndex(int32_t index) = 0;
    // 8-bit text to wide text in a buffer of `wideBytes` bytes (not
    // characters), cut to fit and always terminated; nothing is written when
    // not even the terminator fits. Answers the characters written.
    virtual int32_t ConvertNarrowToWide(const char* text, char16_t* wide, int32_t wideBytes) = 0;
    // Wide text to 8-bit text in a buffer of `bytes` bytes, under the same
    // rules.
    virtual int32_t ConvertWideToNarrow(const char16_t* wide, char* text, int32_t bytes) = 0;
    // The text of a token with each %name% replaced by the variable of that
    // name, into a buffer of `bytes` bytes, cut to fit and terminated.
    virtual void ConstructString(char16_t* buffer, int32_t bytes, int32_t tokenIndex,
                                 KeyValues* variables) = 0;
    // Adds a token or replaces its text; `fileName` is "" for strings made
    // at run time.
    virtual void AddString(const char* token, const char16_t* value, const char* fileName) = 0;
    // The name of an index, without "#"; null when there is none.
    virtual const char* GetNameByIndex(int32_t index) = 0;
    // Reads every token file loaded so far again through the file system;
    // false when one of them could not be read.
    virtual bool ReloadLocalizationFiles(IFileSystem* files) = 0;
    // Adds the tokens of a file read through `files` (search path `pathId`,
    // null for all); "%language%" in the name stands for the player's
    // language. False when the file cannot be read.
    virtual bool AddFile(IFileSystem* files, const char* fileName, const char* pathId) = 0;

protected:
    ~ILocalizeService() = default;
};

class ISystemService {
public:
    // Milliseconds; only differences between readings mean anything.
    virtual int64_t GetTimeMillis() = 0;
    // Characters of text on the clipboard.
    virtual int32_t GetClipboardTextCount() = 0;
    // The clipboard's text into a buffer of `bytes` bytes, cut to fit and
    // terminated; answers the characters written.
    virtual int32_t GetClipboardText(char16_t* buffer, int32_t bytes) = 0;
    virtual void SetClipboardText(const char16_t* text, int32_t length) = 0;
    // Opens a file or address with the desktop's handler (verb "open").
    virtual void ShellOpen(const char* verb, const char* target) = 0;
    // A registry integer by key path ending in the value's name.
    virtual bool GetRegistryInteger(const char* keyPath, int32_t& value) = 0;
    // The user configuration record of a dialog, owned by the service; null
    // when there is none.
    virtual KeyValues* GetUserConfigFileData(const char* name, int32_t dialogId) = 0;
    // Drive roots of 4 bytes each ("C:\" and its terminator); answers the
    // bytes written.
    virtual int32_t GetAvailableDrives(char* buffer, int32_t bytes) = 0;

protected:
    ~ISystemService() = default;
};

}  // namespace tessel
