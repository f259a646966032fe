/*
 * Builds one heap-allocated record per handle, whose SentenceData points into the record's own
 * vectors, and serves that data back by handle. The pointers stay good until the handle is
 * replaced, removed or cleared, since changes to the map for other handles do not move the record.
 */
#include "host/fakesentences.h"

namespace host {

void FakeSentences::Add(int32_t soundHandle, float lengthSeconds, const std::vector<Phoneme>& phonemes,
                        const std::vector<Emphasis>& emphasis) {
    auto sound = std::make_unique<Sound>();
    sound->length = lengthSeconds;
    for (const Phoneme& p : phonemes) sound->phonemes.push_back(SentencePhoneme{p.start, p.end, p.code});
    // The pointers are taken once the phoneme storage stops growing.
    for (SentencePhoneme& p : sound->phonemes) sound->phonemePointers.push_back(&p);
    for (const Emphasis& e : emphasis) sound->emphasis.push_back(SentenceEmphasisSample{e.time, e.value, 0});
    // Taken only after the last push_back, which could move the storage; an empty list gives null
    // with count 0.
    sound->data.runtimePhonemes = sound->phonemePointers.empty() ? nullptr : sound->phonemePointers.data();
    sound->data.runtimePhonemeCount = static_cast<int32_t>(sound->phonemePointers.size());
    sound->data.emphasisSamples = sound->emphasis.empty() ? nullptr : sound->emphasis.data();
    sound->data.emphasisSampleCount = static_cast<int32_t>(sound->emphasis.size());
    m_sounds[soundHandle] = std::move(sound);
}

void FakeSentences::Remove(int32_t soundHandle) { m_sounds.erase(soundHandle); }

const SentenceData* FakeSentences::Sentence(int32_t soundHandle) const {
    // Counted before the lookup, so misses count too.
    ++m_queries;
    auto it = m_sounds.find(soundHandle);
    return it == m_sounds.end() ? nullptr : &it->second->data;
}

float FakeSentences::Length(int32_t soundHandle) const {
    auto it = m_sounds.find(soundHandle);
    return it == m_sounds.end() ? 0.0f : it->second->length;
}

}  // namespace host
