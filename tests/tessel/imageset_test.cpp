// Image sets: the blank image at 0, numbering, lookups outside the set and
// who deletes the images.
#include <gtest/gtest.h>

#include "tessel/imageset.h"

namespace {

// Counts its own destruction.
class CountedImage : public tessel::BlankImage {
public:
    explicit CountedImage(int32_t& deaths) : m_deaths(deaths) {}
    ~CountedImage() override { ++m_deaths; }

private:
    // A reference, so the counter must outlive the images: in the second test deaths is declared
    // before kept and before both sets.
    int32_t& m_deaths;
};

TEST(ImageSetTest, IndexZeroIsABlankImageAndNumbersStartAtOne) {
    tessel::ImageSet set(false);
    EXPECT_TRUE(set.IsValidIndex(0));
    EXPECT_FALSE(set.IsValidIndex(1));
    EXPECT_FALSE(set.IsValidIndex(-1));
    tessel::IImage* blank = set.GetImage(0);
    ASSERT_NE(blank, nullptr);
    // The blank image ignores the size it is given. The results start at -1, so the zeros show
    // that GetSize really wrote them.
    blank->SetSize(40, 30);
    int32_t wide = -1, tall = -1;
    blank->GetSize(wide, tall);
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(tall, 0);
    blank->GetContentSize(wide, tall);
    EXPECT_EQ(wide + tall, 0);

    tessel::BlankImage first, second;
    EXPECT_EQ(set.AddImage(&first), 1);
    EXPECT_EQ(set.AddImage(&second), 2);
    EXPECT_EQ(set.GetImage(1), &first);
    EXPECT_EQ(set.GetImage(2), &second);
    EXPECT_TRUE(set.IsValidIndex(2));
    // Outside the set: no image, never a stray read.
    EXPECT_EQ(set.GetImage(3), nullptr);
    EXPECT_EQ(set.GetImage(-1), nullptr);
}

TEST(ImageSetTest, OnlyAnOwningSetDeletesItsImages) {
    int32_t deaths = 0;
    CountedImage kept(deaths);
    {
        tessel::ImageSet borrowing(false);
        // kept is on the stack, so a set that deleted it would corrupt memory as well as raise the
        // count.
        borrowing.AddImage(&kept);
    }
    EXPECT_EQ(deaths, 0);
    {
        tessel::ImageSet owning(true);
        owning.AddImage(new CountedImage(deaths));
        owning.AddImage(new CountedImage(deaths));
    }
    // Two, not three: kept is still alive here, and the blank image at index 0 is not a
    // CountedImage.
    EXPECT_EQ(deaths, 2);
}

}  // namespace
