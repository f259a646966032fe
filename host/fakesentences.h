// Sentences of playing sounds, as the engine client hands them to the
// client: per sound handle the timed phoneme tags, the emphasis samples and
// the sound's length. Tests and sessions add a sentence for a handle and put
// the handle into an entity's mouth record as a running voice sound.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/sentence.h"

namespace host {

class FakeSentences {
public:
    struct Phoneme {
        float start;  // seconds from the sound's start
        float end;
        int32_t code;
    };
    struct Emphasis {
        float time;   // seconds
        float value;  // 0..1
    };
    // Replaces whatever the handle had.
    void Add(int32_t soundHandle, float lengthSeconds, const std::vector<Phoneme>& phonemes,
             const std::vector<Emphasis>& emphasis = {});
    void Remove(int32_t soundHandle);
    void Clear() { m_sounds.clear(); }

    // Null for a handle without a sentence.
    const SentenceData* Sentence(int32_t soundHandle) const;
    // 0 for a handle without a sentence.
    float Length(int32_t soundHandle) const;
    // Sentence asks made so far.
    int32_t Queries() const { return m_queries; }

private:
    struct Sound {
        float length = 0.0f;
        std::vector<SentencePhoneme> phonemes;
        std::vector<SentencePhoneme*> phonemePointers;
        std::vector<SentenceEmphasisSample> emphasis;
        SentenceData data{};
    };
    std::map<int32_t, std::unique_ptr<Sound>> m_sounds;
    mutable int32_t m_queries = 0;
};

}  // namespace host
