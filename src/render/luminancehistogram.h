// Meters the brightness of the drawn frame: each bucket counts, through an
// occlusion query, the pixels whose luminance falls in its range. Queries
// are slow to answer, so one is issued per frame and read a few frames
// later; the average follows the scene with a lag of about a bucket cycle.
#pragma once
#include <cstdint>

#include "engine/materialsystem.h"

// The texture group the metering and post-processing materials are found in.
constexpr const char* kOtherTexturesGroup = "Other textures";

class LuminanceHistogram {
public:
    static constexpr int32_t kBucketCount = 31;
    // The last bucket spans every luminance: its count is the metered
    // pixel count that scales the others.
    static constexpr int32_t kAllPixelsBucket = 30;

    enum BucketState : int32_t {
        kFree = 0,
        kIssued = 1,
        kReissued = 2,  // a new query runs while the earlier count is kept
        kReady = 3,
    };

    struct Bucket {
        int32_t state = kFree;
        OcclusionQueryHandle_t query = kInvalidOcclusionQuery;  // made on first use
        int32_t issueFrame = 0;
        int32_t totalPixels = 0;    // of the metering rectangle
        int32_t countedPixels = 0;  // what the query last answered
        float minLuminance = 0.0f, maxLuminance = 0.0f;
        // Metered region as fractions of the viewport.
        float regionLeft = 0.0f, regionTop = 0.0f, regionRight = 1.0f, regionBottom = 1.0f;
    };

    LuminanceHistogram();

    // Once a post-processing step: issues at most one new query and reads
    // those old enough to have answered.
    void Update();
    void IssueQuery(int32_t bucket);
    // 0.5 until every bucket has counted.
    float AverageLuminance() const;
    // Debug bars of the counts in the top-left corner of the back buffer.
    void Draw() const;

    const Bucket& GetBucket(int32_t index) const { return m_Buckets[index]; }
    int32_t FrameNumber() const { return m_nFrame; }

private:
    Bucket m_Buckets[kBucketCount];
    int32_t m_nFrame = 0;
};
