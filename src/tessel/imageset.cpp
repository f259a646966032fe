/*
 * Keeps slot 0 for the set's own blank image, which the destructor deletes even when the added
 * images belong to someone else.
 */
#include "tessel/imageset.h"

namespace tessel {

ImageSet::ImageSet(bool ownsImages) : m_bOwnsImages(ownsImages) { m_Images.Append(new BlankImage()); }

ImageSet::~ImageSet() {
    if (m_bOwnsImages)
        for (int32_t i = 1; i < m_Images.Count(); ++i) delete m_Images[i];
    delete m_Images[0];
}

int32_t ImageSet::AddImage(IImage* image) {
    m_Images.Append(image);
    return m_Images.Count() - 1;
}

}  // namespace tessel
