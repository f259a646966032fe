// A named performer of a scene and its channels, in file order. The scene
// owns the channels; the actor only lists them.
#pragma once
#include <cstdint>

#include "animation/choreoramp.h"
#include "lattice/utlvector.h"

class CChoreoChannel;

class CChoreoActor {
public:
    CChoreoActor() = default;
    CChoreoActor(const CChoreoActor&) = delete;
    CChoreoActor& operator=(const CChoreoActor&) = delete;

    // Cut to 127 characters.
    void SetName(const char* name);
    const char* GetName() const { return m_name; }
    void SetFaceModelName(const char* name);
    const char* GetFaceModelName() const { return m_faceModel; }

    void AddChannel(CChoreoChannel* channel) { m_channels.Append(channel); }
    void RemoveChannel(CChoreoChannel* channel);
    int32_t GetNumChannels() const { return m_channels.Count(); }
    // Null outside 0..count-1.
    CChoreoChannel* GetChannel(int32_t i) const;
    // -1 when the channel is not the actor's.
    int32_t FindChannelIndex(const CChoreoChannel* channel) const;

    void SetActive(bool on) { m_active = on; }
    bool GetActive() const { return m_active; }

private:
    char m_name[kSceneNameBytes] = {};
    char m_faceModel[kSceneNameBytes] = {};
    CUtlVector<CChoreoChannel*> m_channels;  // borrowed, in file order
    bool m_active = true;
};
