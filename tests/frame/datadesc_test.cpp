// Field-type element sizes: the save format and the prediction blocks are
// laid out by them.
#include <gtest/gtest.h>

#include "frame/datadesc.h"

namespace {

// Pins the byte size of each field type, and the total that DataDesc_Field derives from it and the
// element count.
TEST(DataDescription, ElementSizesOfEveryFieldType) {
    // Adding a field type stops the build here until the table below gets its size.
    static_assert(FIELD_TYPECOUNT == 28);
    const int32_t p = static_cast<int32_t>(sizeof(void*));
    const int32_t expected[FIELD_TYPECOUNT] = {0, 4,  p, 12, 16, 4, 1, 2, 1,  4,  0,  0, p, 4,
                                               p, 12, 4, 4,  p,  p, 4, p, 64, 64, 48, 8, 4, 4};
    for (int32_t type = 0; type < FIELD_TYPECOUNT; ++type)
        EXPECT_EQ(FieldType_Size(type), expected[type]) << type;
    // Types just outside either end of the range have size 0.
    EXPECT_EQ(FieldType_Size(-1), 0);
    EXPECT_EQ(FieldType_Size(FIELD_TYPECOUNT), 0);
    EXPECT_EQ(FIELD_MATERIALREF, 27);
    EXPECT_EQ(FIELD_FIRST_GAME_TYPE, 12);
}

TEST(DataDescription, FieldSizeIsCountTimesElementSize) {
    constexpr fielddesc_t f = DataDesc_Field(FIELD_VECTOR, "m_vecThing", 16, 3, FIELDDESC_INSENDTABLE, 0.5f);
    // A vector is 12 bytes, so three of them take 36.
    EXPECT_EQ(f.m_nSizeInBytes, 36);
    EXPECT_EQ(f.m_Offset[FIELD_OFFSET_OBJECT], 16);
    EXPECT_EQ(f.m_Offset[FIELD_OFFSET_PACKED], 0);
    EXPECT_EQ(f.m_Flags, FIELDDESC_INSENDTABLE);
    EXPECT_EQ(f.m_flTolerance, 0.5f);
}

}  // namespace
