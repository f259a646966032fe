// A numbered collection of drawable images that list-like controls share:
// cells store a number, the set answers the image. Number 0 is always a
// blank image, so an owner stores 0 to mean "no image".
#pragma once
#include <cstdint>

#include "engine/tesselimage.h"
#include "lattice/utlvector.h"

namespace tessel {

// Paints nothing and is 0 x 0 whatever it is told.
class BlankImage : public IImage {
public:
    void Paint() override {}
    void SetImagePosition(int32_t, int32_t) override {}
    void GetNaturalSize(int32_t& wide, int32_t& tall) override { wide = tall = 0; }
    void GetImageSize(int32_t& wide, int32_t& tall) override { wide = tall = 0; }
    void SetImageSize(int32_t, int32_t) override {}
    void SetImageColor(Color) override {}
};

class ImageSet {
public:
    // With `ownsImages`, the set deletes the images added to it when it goes.
    explicit ImageSet(bool ownsImages);
    ~ImageSet();
    ImageSet(const ImageSet&) = delete;
    ImageSet& operator=(const ImageSet&) = delete;

    // Answers the image's number: 1 for the first one added.
    int32_t AddImage(IImage* image);
    bool IsValidIndex(int32_t index) const { return index >= 0 && index < m_Images.Count(); }
    // Null for a number outside the set: callers that skip IsValidIndex get
    // no image rather than a stray read.
    IImage* GetImage(int32_t index) const { return IsValidIndex(index) ? m_Images[index] : nullptr; }
    int32_t Count() const { return m_Images.Count(); }
    bool OwnsImages() const { return m_bOwnsImages; }

private:
    CUtlVector<IImage*> m_Images;  // [0] is the set's own blank image
    bool m_bOwnsImages;
};

}  // namespace tessel
