// Flip-book texture animators: each bind picks the frame of an animated
// texture from the time since a start time and writes its index into a
// material variable. The three registered kinds differ only in where the
// start time comes from and in who hears that the animation wrapped.
#pragma once
#include <cstdint>

#include "engine/materialproxy.h"
#include "engine/materialsystem.h"

class CBaseAnimatedTextureProxy : public IMaterialProxy {
public:
    // Needs "animatedTextureVar" and "animatedTextureFrameNumVar" (looked up
    // without complaint); "animatedTextureFrameRate" (frames/s, default 15)
    // and "animationNoWrap" (default 0) are optional.
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    // Does nothing unless the texture variable holds a texture with frames.
    void OnBind(void* boundObject) override;
    void Release() override { delete this; }
    ~CBaseAnimatedTextureProxy() override;

    // Seconds of the animation's frame 0.
    virtual float StartTime(void* boundObject) = 0;
    // The animation passed its last frame on this bind.
    virtual void OnWrapped(void* boundObject) {}

protected:
    IMaterialVar* m_AnimatedTextureVar = nullptr;
    IMaterialVar* m_AnimatedTextureFrameNumVar = nullptr;
    float m_FrameRate = 15.0f;  // frames/s
    bool m_WrapAnimation = true;
};

class CAnimatedTextureProxy : public CBaseAnimatedTextureProxy {
public:
    float StartTime(void*) override { return 0.0f; }
};

// Starts at the drawn entity's animated-texture start time and tells the
// entity when the animation wraps.
class CAnimatedEntityTextureProxy : public CBaseAnimatedTextureProxy {
public:
    float StartTime(void* boundObject) override;
    void OnWrapped(void* boundObject) override;
};

// Starts at an offset taken from the drawn entity at each bind; drawing
// without an entity keeps the offset of the last one.
class CAnimatedOffsetTextureProxy : public CBaseAnimatedTextureProxy {
public:
    void OnBind(void* boundObject) override;
    float StartTime(void*) override { return m_FrameOffset; }

private:
    float m_FrameOffset = 0.0f;  // seconds
};
