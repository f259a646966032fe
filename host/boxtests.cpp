// The engine client's box tests, as ragdoll retirement asks them.
#include "host/fakeengine.h"

namespace host {

namespace {
// Exact comparison, with no tolerance: it tells whether two boxes are the same key, not whether
// they are close.
bool SameVector(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// One separated axis is enough to rule out an overlap. The limits are inclusive: a box ending at x
// = 4 and one starting at x = 4 overlap if the other axes do.
bool Overlap(const Vector& minsA, const Vector& maxsA, const Vector& minsB, const Vector& maxsB) {
    for (int k = 0; k < 3; ++k) {
        if (minsA[k] > maxsB[k] || minsB[k] > maxsA[k]) return false;
    }
    return true;
}
}  // namespace

// The earliest added overlapping answer wins, not the best fitting one. Null tells the caller to
// use the default answers.
const FakeEngineClient::BoxAnswer* FakeEngineClient::FindBoxAnswer(const Vector& mins,
                                                                   const Vector& maxs) const {
    for (const BoxAnswer& answer : m_boxAnswers) {
        if (Overlap(answer.mins, answer.maxs, mins, maxs)) return &answer;
    }
    return nullptr;
}

// Both tests add to the same call counter, but only this one records the box it was asked about.
int32_t FakeEngineClient::IsBoxVisible(const Vector& mins, const Vector& maxs) {
    ++m_boxTestCalls;
    lastVisibleBoxMins = mins;
    lastVisibleBoxMaxs = maxs;
    const BoxAnswer* answer = FindBoxAnswer(mins, maxs);
    return answer ? answer->visible : m_defaultBoxAnswers.visible;
}

int32_t FakeEngineClient::IsBoxInViewCluster(const Vector& mins, const Vector& maxs) {
    ++m_boxTestCalls;
    const BoxAnswer* answer = FindBoxAnswer(mins, maxs);
    return answer ? answer->inViewCluster : m_defaultBoxAnswers.inViewCluster;
}

// The same box again is updated in place and keeps its rank in the search. A box that merely
// overlaps an older one is appended, and loses to it wherever a query touches both.
void FakeEngineClient::SetBoxTests(const Vector& mins, const Vector& maxs, int32_t visible,
                                   int32_t inViewCluster) {
    for (BoxAnswer& answer : m_boxAnswers) {
        if (SameVector(answer.mins, mins) && SameVector(answer.maxs, maxs)) {
            answer.visible = visible;
            answer.inViewCluster = inViewCluster;
            return;
        }
    }
    m_boxAnswers.push_back(BoxAnswer{mins, maxs, visible, inViewCluster});
}

}  // namespace host
