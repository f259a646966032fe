// The commentary display: while a map's commentary node plays, a progress
// bar, the speakers' names, the node's number out of the node count and an
// icon; when the track has run its length it tells the server the node is
// finished. With captions on (or in another language than English) the
// caption box shows the commentary instead and the bar is not painted.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "hud/hudelement.h"

class C_BaseEntity;
class IMaterial;

class CHudCommentary : public CHudElement, public tessel::Panel {
public:
    static constexpr int32_t kSpeakersChars = 256;
    static constexpr int32_t kCountChars = 64;
    // The server's command that ends a node.
    static constexpr const char* kFinishCommand = "commentary_finishnode\n";
    static constexpr const char* kIconMaterial = "tessel/icon_commentary";
    // A start this close to now is a fresh start that animates in; an older
    // one is a commentary resumed after a restore.
    static constexpr float kFreshStartSeconds = 1.0f;

    CHudCommentary();
    ~CHudCommentary() override;
    QM_HUD_PANEL_MAPS();

    void Init() override;
    void InitForVideoMode() override;
    // While the node resolves or the panel is still visible.
    bool WantsToDraw() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

    // Called by the node; nothing when the track has no length.
    void StartCommentary(C_BaseEntity* node, const char* speakers, int32_t nodeNumber, int32_t nodeCount,
                         float startTime, float endTime);
    void StopCommentary() { m_hActiveNode = EHandle(); }

    C_BaseEntity* GetActiveNode() const;
    bool ShouldPaint() const { return m_bShouldPaint != 0; }
    bool IsHiddenFlagSet() const { return m_bHiding != 0; }
    float GetStartTime() const { return m_flStartTime; }
    float GetEndTime() const { return m_flEndTime; }
    const char16_t* GetSpeakers() const { return m_szSpeakers; }
    const char16_t* GetCount() const { return m_szCount; }
    IMaterial* GetIconMaterial() const { return m_pIconMaterial; }

private:
    EHandle m_hActiveNode;
    uint8_t m_bShouldPaint = 1;
    float m_flStartTime = 0.0f;  // current-time seconds
    float m_flEndTime = 0.0f;
    char16_t m_szSpeakers[kSpeakersChars] = {};
    char16_t m_szCount[kCountChars] = {};
    uint8_t m_bHiding = 0;  // the hide has run for the vanished node
    IMaterial* m_pIconMaterial = nullptr;  // reference held

public:
    // Animation variables (pixels after proportional scaling).
    int32_t m_iBarX = 0, m_iBarY = 0, m_iBarTall = 0, m_iBarWide = 0;
    int32_t m_iSpeakersX = 0, m_iSpeakersY = 0;
    int32_t m_iCountXFR = 0, m_iCountY = 0;
    int32_t m_iIconX = 0, m_iIconY = 0, m_iIconWide = 0, m_iIconTall = 0;
    int32_t m_nIconTextureId = -1;
    bool m_bUseScriptBGColor = false;
    Color m_BackgroundColor{0, 0, 0, 0};
    Color m_BGOverrideColor{0, 0, 0, 0};
};
