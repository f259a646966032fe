#include "lattice/datamanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

// A resource that records its own destruction.
struct Blob {
    uint32_t bytes;
    int id;
    std::vector<int>* destroyed;
    uint32_t reportedBytes;
    void DestroyResource() {
        destroyed->push_back(id);
        delete this;
    }
    uint32_t Size() const { return reportedBytes; }
};

struct BlobParams {};
using BlobManager = CDataManager<Blob, BlobParams>;

class DataManagerTest : public ::testing::Test {
protected:
    // Stores a resource without making room first.
    DataManagerHandle_t Store(BlobManager& m, int id, uint32_t bytes, uint32_t reported = 0) {
        const uint16_t index = m.NewHandle();
        Blob* b = new Blob{bytes, id, &m_destroyed, reported ? reported : bytes};
        return m.StoreResource(index, b, bytes);
    }
    // The order the bone caches use: reserve, new handle, store.
    DataManagerHandle_t Add(BlobManager& m, int id, uint32_t bytes, uint32_t reported = 0) {
        m.ReserveCapacity(bytes);
        return Store(m, id, bytes, reported);
    }
    std::vector<int> m_destroyed;
};

}  // namespace

TEST_F(DataManagerTest, OldestUnlockedResourceGoesFirst) {
    BlobManager m(16384);
    const DataManagerHandle_t a = Store(m, 1, 10000);
    const DataManagerHandle_t b = Store(m, 2, 10000);  // over budget: the budget is a target
    EXPECT_EQ(m.MemoryUsed(), 20000u);

    // The older goes first; with usage still above what fits, the second too.
    EXPECT_EQ(m.ReserveCapacity(10000), -20000);
    EXPECT_EQ(m_destroyed, (std::vector<int>{1, 2}));
    EXPECT_EQ(m.GetAndTouch(a), nullptr);
    EXPECT_EQ(m.GetAndTouch(b), nullptr);

    m_destroyed.clear();
    const DataManagerHandle_t e = Add(m, 5, 10000);
    const DataManagerHandle_t f = Add(m, 6, 6000);  // fits beside e
    EXPECT_TRUE(m_destroyed.empty());
    Add(m, 7, 10000);  // only e has to go
    EXPECT_EQ(m_destroyed, (std::vector<int>{5}));
    EXPECT_EQ(m.GetAndTouch(e), nullptr);
    EXPECT_NE(m.GetAndTouch(f), nullptr);
    m.DestroyAll();

    m_destroyed.clear();
    const DataManagerHandle_t c = Add(m, 3, 6000);
    const DataManagerHandle_t d = Add(m, 4, 6000);
    // Touching c makes d the oldest.
    ASSERT_NE(m.GetAndTouch(c), nullptr);
    EXPECT_EQ(m.ReserveCapacity(6000), -6000);
    EXPECT_EQ(m_destroyed, (std::vector<int>{4}));
    EXPECT_NE(m.GetAndTouch(c), nullptr);
    EXPECT_EQ(m.GetAndTouch(d), nullptr);
    EXPECT_EQ(m.ReserveCapacity(1000), 0);
}

TEST_F(DataManagerTest, StaleAndMalformedHandles) {
    BlobManager m(100000);
    const DataManagerHandle_t a = Add(m, 1, 10);
    EXPECT_EQ(a, (1u << 16) | 1u);  // serial 1, first entry
    m.FreeHandle(a);
    EXPECT_EQ(m_destroyed, (std::vector<int>{1}));
    EXPECT_EQ(m.GetAndTouch(a), nullptr);
    m.FreeHandle(a);  // nothing happens twice
    EXPECT_EQ(m_destroyed.size(), 1u);

    // The entry is reused with the next serial; the old handle stays stale.
    const DataManagerHandle_t b = Add(m, 2, 10);
    EXPECT_EQ(b & 0xFFFFu, a & 0xFFFFu);
    EXPECT_NE(b, a);
    EXPECT_EQ(m.GetAndTouch(a), nullptr);
    EXPECT_NE(m.GetAndTouch(b), nullptr);
    m.FreeHandle(a);
    EXPECT_NE(m.GetAndTouch(b), nullptr);

    const DataManagerHandle_t bad[] = {0u, b & 0xFFFF0000u, b + 5, 0xFFFFFFFFu};
    for (DataManagerHandle_t h : bad) {
        EXPECT_EQ(m.GetAndTouch(h), nullptr) << h;
        EXPECT_EQ(m.ForceUnlock(h), 0);
        m.FreeHandle(h);
    }
    EXPECT_EQ(m_destroyed.size(), 1u);

    // An entry handed out but not yet stored cannot be reached by a guess.
    const uint16_t pending = m.NewHandle();
    const DataManagerHandle_t guess = (1u << 16) | (static_cast<uint32_t>(pending) + 1u);
    EXPECT_EQ(m.GetAndTouch(guess), nullptr);
    m.FreeHandle(guess);
    EXPECT_EQ(m_destroyed.size(), 1u);
    m.StoreResource(pending, new Blob{5, 3, &m_destroyed, 5}, 5);

    // Marking a free entry recent leaves the lists alone.
    const DataManagerHandle_t c = Add(m, 4, 10);
    m.FreeHandle(c);
    m.MarkRecentByIndex(static_cast<uint16_t>((c & 0xFFFFu) - 1));
    m.MarkRecentByIndex(0xFFFF);
    EXPECT_EQ(m.LruCount(), 2);
    EXPECT_EQ(m.NewHandle(), static_cast<uint16_t>((c & 0xFFFFu) - 1));  // the free entry is reused
}

TEST_F(DataManagerTest, LockedResourcesSurviveReserve) {
    BlobManager m(1000);
    const DataManagerHandle_t a = Store(m, 1, 600);
    const DataManagerHandle_t b = Store(m, 2, 600);
    ASSERT_NE(m.LockResource(a), nullptr);
    ASSERT_NE(m.LockResource(a), nullptr);
    ASSERT_NE(m.LockResource(b), nullptr);
    EXPECT_EQ(m.LockedCount(), 2);
    EXPECT_EQ(m.ReserveCapacity(500), 0);  // every resource is locked
    EXPECT_TRUE(m_destroyed.empty());
    EXPECT_EQ(m.MemoryUsed(), 1200u);

    EXPECT_EQ(m.UnlockResource(b), 0);
    EXPECT_EQ(m.ForceUnlock(a), 2);
    EXPECT_EQ(m.ForceUnlock(a), 0);
    // a was unlocked last, so b is now the oldest.
    EXPECT_EQ(m.ReserveCapacity(400), -600);
    EXPECT_EQ(m_destroyed, (std::vector<int>{2}));

    ASSERT_NE(m.LockResource(a), nullptr);
    m.FreeHandle(a);  // a locked resource is unlocked and destroyed
    EXPECT_EQ(m_destroyed, (std::vector<int>{2, 1}));
    EXPECT_EQ(m.LockedCount(), 0);
    EXPECT_EQ(m.LruCount(), 0);
}

TEST_F(DataManagerTest, DestroyAllTakesLockedOnesToo) {
    {
        BlobManager m(1000);
        Add(m, 1, 10);
        const DataManagerHandle_t b = Add(m, 2, 10);
        Add(m, 3, 10);
        m.LockResource(b);
        m.DestroyAll();
        EXPECT_EQ(m_destroyed, (std::vector<int>{1, 3, 2}));
        EXPECT_EQ(m.MemoryUsed(), 0u);
        Add(m, 4, 10);
    }
    // The manager's destructor destroys what is left.
    EXPECT_EQ(m_destroyed, (std::vector<int>{1, 3, 2, 4}));
}

TEST_F(DataManagerTest, OversizedReportWarnsOnceAndClampsUsage) {
    qmtest::SpewCapture spew;
    BlobManager m(1000);
    const DataManagerHandle_t a = Add(m, 1, 100, 500);
    const DataManagerHandle_t b = Add(m, 2, 100, 500);
    m.FreeHandle(a);
    EXPECT_EQ(m.MemoryUsed(), 0u);
    EXPECT_EQ(spew.Text(SpewType::Warning), "Data manager 'used' memory incorrect\n");
    m.FreeHandle(b);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_EQ(m.MemoryUsed(), 0u);
}
