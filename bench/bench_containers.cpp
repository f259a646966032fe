// The library's vector, linked list and red-black tree against their standard
// counterparts on push, insert, find and iterate over 10^3 to 10^6 elements,
// followed by a table of time ratios (library / standard).
//
// Lists and trees use their 16-bit index form up to 10^4 elements and the
// 32-bit form above, where 16-bit indexes cannot reach.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lattice/utllinkedlist.h"
#include "lattice/utlrbtree.h"
#include "lattice/utlvector.h"

namespace {

// Times pairs of functions doing matching work, one on a library container and one on its standard
// counterpart, and prints how their times compare. Each row of kPairings holds such a pair. For
// each row and size, main registers both sides under a text built by Name, then runs them through
// CollectingReporter, which stores the median times by that text. Afterwards main builds the same
// names again to look the times up and divide them, so the name is the only link between a run and
// its cell in the table.
constexpr int kSizes[] = {1000, 10000, 100000, 1000000};
constexpr int kVectorMidInserts = 100;
// A linear search visits about half the elements on average, so 100 lookups in 10^6 elements
// already cost some 50 million comparisons. Looking up every key, as the tree benchmarks do, would
// take far too long here.
constexpr int kLinearFinds = 100;

// Deterministic shuffled keys 0..n-1 and lookups into them.
std::vector<int32_t> ShuffledKeys(int n, uint32_t seed) {
    std::vector<int32_t> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = i;
    uint32_t state = seed;
    // Walks down from the last slot, swapping each with a slot at or below it. With n = 1000 the
    // first step picks an index from 0 to 999 and the next one from 0 to 998. Because values are
    // only swapped, each key from 0 to n-1 stays present exactly once, which the find benchmarks
    // rely on. The same n and seed give the same order, so both sides of a pair see identical
    // data.
    for (int i = n - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(keys[static_cast<size_t>(i)], keys[state % static_cast<uint32_t>(i + 1)]);
    }
    return keys;
}

// Must be a strict ordering: equal keys compare false both ways, which is how a tree recognises
// them as equal.
bool IntLess(const int32_t& a, const int32_t& b) { return a < b; }

// ---- vector ----

void UtlVectorPush(benchmark::State& state, int n) {
    for (auto _ : state) {
        // Declared inside the loop so that construction, growth from empty and destruction all
        // count towards the time. The other push benchmarks do the same, which keeps the two sides
        // comparable.
        CUtlVector<int32_t> v;
        for (int i = 0; i < n; ++i) v.Append(i);
        // Handing a result to DoNotOptimize stops the compiler from discarding the work as unused;
        // each benchmark here ends its iteration this way.
        benchmark::DoNotOptimize(v.Base());
    }
}

void StdVectorPush(benchmark::State& state, int n) {
    for (auto _ : state) {
        std::vector<int32_t> v;
        for (int i = 0; i < n; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
}

// Times a batch of 100 insertions at the middle. With n = 1000 the first one shifts 500 elements,
// the second 501, and so on. The batch is then removed with the clock stopped, so each iteration
// starts from n elements again; without that the vector would grow with the iteration count and
// the time would depend on how long the run lasted.
void UtlVectorInsert(benchmark::State& state, int n) {
    CUtlVector<int32_t> v;
    for (int i = 0; i < n; ++i) v.Append(i);
    for (auto _ : state) {
        for (int k = 0; k < kVectorMidInserts; ++k) v.InsertCopyAt(n / 2, k);
        state.PauseTiming();
        v.RemoveRunAt(n / 2, kVectorMidInserts);
        state.ResumeTiming();
    }
}

void StdVectorInsert(benchmark::State& state, int n) {
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    for (auto _ : state) {
        for (int k = 0; k < kVectorMidInserts; ++k) v.insert(v.begin() + n / 2, k);
        state.PauseTiming();
        // Erases exactly the 100 elements just inserted at n / 2. The vector keeps its capacity,
        // so reallocation can only fall in the first iteration.
        v.erase(v.begin() + n / 2, v.begin() + n / 2 + kVectorMidInserts);
        state.ResumeTiming();
    }
}

void UtlVectorFind(benchmark::State& state, int n) {
    CUtlVector<int32_t> v;
    for (int32_t key : ShuffledKeys(n, 7)) v.Append(key);
    // A second seed gives the lookups an order unrelated to the stored one, so the hits are
    // scattered over the vector instead of following each other. Both orders are made before the
    // loop and are not timed.
    const std::vector<int32_t> wanted = ShuffledKeys(n, 11);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int k = 0; k < kLinearFinds; ++k) sum += v.FindIndexOf(wanted[static_cast<size_t>(k % n)]);
        benchmark::DoNotOptimize(sum);
    }
}

void StdVectorFind(benchmark::State& state, int n) {
    const std::vector<int32_t> v = ShuffledKeys(n, 7);
    const std::vector<int32_t> wanted = ShuffledKeys(n, 11);
    for (auto _ : state) {
        int64_t sum = 0;
        // Subtracting begin() turns the iterator into an index, so this side adds up positions
        // just as the library side does with FindIndexOf.
        for (int k = 0; k < kLinearFinds; ++k)
            sum += std::find(v.begin(), v.end(), wanted[static_cast<size_t>(k % n)]) - v.begin();
        benchmark::DoNotOptimize(sum);
    }
}

void UtlVectorIterate(benchmark::State& state, int n) {
    CUtlVector<int32_t> v;
    for (int i = 0; i < n; ++i) v.Append(i);
    for (auto _ : state) {
        // The sum needs 64 bits: for n = 1000000 the values 0 to 999999 add up to 499999500000.
        int64_t sum = 0;
        for (int32_t i = 0; i < v.Count(); ++i) sum += v[i];
        benchmark::DoNotOptimize(sum);
    }
}

void StdVectorIterate(benchmark::State& state, int n) {
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t x : v) sum += x;
        benchmark::DoNotOptimize(sum);
    }
}

// ---- linked list ----

template <class I>
void UtlListPush(benchmark::State& state, int n) {
    for (auto _ : state) {
        CUtlLinkedList<int32_t, I> list;
        for (int i = 0; i < n; ++i) list.Append(i);
        benchmark::DoNotOptimize(list.Tail());
    }
}

void StdListPush(benchmark::State& state, int n) {
    for (auto _ : state) {
        std::list<int32_t> list;
        for (int i = 0; i < n; ++i) list.push_back(i);
        benchmark::DoNotOptimize(&list.back());
    }
}

// Every insertion goes before one fixed node, so none is at an end.
template <class I>
void UtlListInsert(benchmark::State& state, int n) {
    for (auto _ : state) {
        CUtlLinkedList<int32_t, I> list;
        // The anchor counts as the first of the n elements, so the loop starts at 1 and adds n - 1
        // more. Each new value lands directly before the anchor, which stays last: n = 4 gives 1,
        // 2, 3, -1. The index must stay usable while the list grows, since it is reused for every
        // insertion.
        const I anchor = list.Append(-1);
        for (int i = 1; i < n; ++i) list.InsertBefore(anchor, i);
        benchmark::DoNotOptimize(list.Head());
    }
}

void StdListInsert(benchmark::State& state, int n) {
    for (auto _ : state) {
        std::list<int32_t> list;
        list.push_back(-1);
        // Insertion into std::list never invalidates iterators, so one anchor serves the whole
        // loop.
        const auto anchor = list.begin();
        for (int i = 1; i < n; ++i) list.insert(anchor, i);
        benchmark::DoNotOptimize(&list.front());
    }
}

template <class I>
void UtlListFind(benchmark::State& state, int n) {
    CUtlLinkedList<int32_t, I> list;
    for (int32_t key : ShuffledKeys(n, 7)) list.Append(key);
    const std::vector<int32_t> wanted = ShuffledKeys(n, 11);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int k = 0; k < kLinearFinds; ++k) {
            const int32_t key = wanted[static_cast<size_t>(k % n)];
            // The search is written out by hand, following Next from the head. The test against
            // InvalidIndex comes before list[i], so the end marker is never used to read an
            // element.
            I i = list.Head();
            while (i != list.InvalidIndex() && list[i] != key) i = list.Next(i);
            sum += static_cast<int64_t>(i);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void StdListFind(benchmark::State& state, int n) {
    std::list<int32_t> list;
    for (int32_t key : ShuffledKeys(n, 7)) list.push_back(key);
    const std::vector<int32_t> wanted = ShuffledKeys(n, 11);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int k = 0; k < kLinearFinds; ++k) {
            auto it = std::find(list.begin(), list.end(), wanted[static_cast<size_t>(k % n)]);
            // Dereferencing without an end() check holds because the wanted keys are drawn from
            // the same range 0 to n-1 that fills the list.
            sum += *it;
        }
        benchmark::DoNotOptimize(sum);
    }
}

template <class I>
void UtlListIterate(benchmark::State& state, int n) {
    CUtlLinkedList<int32_t, I> list;
    for (int i = 0; i < n; ++i) list.Append(i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (I i = list.Head(); i != list.InvalidIndex(); i = list.Next(i)) sum += list[i];
        benchmark::DoNotOptimize(sum);
    }
}

void StdListIterate(benchmark::State& state, int n) {
    std::list<int32_t> list;
    for (int i = 0; i < n; ++i) list.push_back(i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t x : list) sum += x;
        benchmark::DoNotOptimize(sum);
    }
}

// ---- red-black tree (ordered by a function pointer, as the module uses it) ----

template <class I>
void UtlTreePush(benchmark::State& state, int n) {
    for (auto _ : state) {
        CUtlRedBlackTree<int32_t, I> tree(IntLess);
        // Keys arrive in ascending order, so each belongs at the far right of the tree.
        // UtlTreeInsert covers the shuffled case.
        for (int i = 0; i < n; ++i) tree.InsertKey(i);
        benchmark::DoNotOptimize(tree.Root());
    }
}

void StdSetPush(benchmark::State& state, int n) {
    for (auto _ : state) {
        std::set<int32_t> set;
        for (int i = 0; i < n; ++i) set.insert(i);
        benchmark::DoNotOptimize(set.size());
    }
}

template <class I>
void UtlTreeInsert(benchmark::State& state, int n) {
    // Shuffled once outside the loop; the timed part is building and destroying the tree, with new
    // keys landing all over it.
    const std::vector<int32_t> keys = ShuffledKeys(n, 3);
    for (auto _ : state) {
        CUtlRedBlackTree<int32_t, I> tree(IntLess);
        for (int32_t key : keys) tree.InsertKey(key);
        benchmark::DoNotOptimize(tree.Root());
    }
}

void StdSetInsert(benchmark::State& state, int n) {
    const std::vector<int32_t> keys = ShuffledKeys(n, 3);
    for (auto _ : state) {
        std::set<int32_t> set;
        for (int32_t key : keys) set.insert(key);
        benchmark::DoNotOptimize(set.size());
    }
}

template <class I>
void UtlTreeFind(benchmark::State& state, int n) {
    CUtlRedBlackTree<int32_t, I> tree(IntLess);
    for (int32_t key : ShuffledKeys(n, 3)) tree.InsertKey(key);
    const std::vector<int32_t> wanted = ShuffledKeys(n, 5);
    for (auto _ : state) {
        int64_t sum = 0;
        // Looks up all n keys per iteration, unlike the 100 of the linear searches, so times are
        // only comparable within a row of the table, not between containers.
        for (int32_t key : wanted) sum += static_cast<int64_t>(tree.FindKey(key));
        benchmark::DoNotOptimize(sum);
    }
}

void StdSetFind(benchmark::State& state, int n) {
    std::set<int32_t> set;
    for (int32_t key : ShuffledKeys(n, 3)) set.insert(key);
    const std::vector<int32_t> wanted = ShuffledKeys(n, 5);
    for (auto _ : state) {
        int64_t sum = 0;
        // Every wanted key is in the set, so find never returns end() here.
        for (int32_t key : wanted) sum += *set.find(key);
        benchmark::DoNotOptimize(sum);
    }
}

template <class I>
void UtlTreeIterate(benchmark::State& state, int n) {
    CUtlRedBlackTree<int32_t, I> tree(IntLess);
    for (int32_t key : ShuffledKeys(n, 3)) tree.InsertKey(key);
    for (auto _ : state) {
        int64_t sum = 0;
        // Visits the keys in ascending order by stepping from node to node, the counterpart of
        // walking a std::set.
        for (I i = tree.LeftmostNode(); i != tree.InvalidIndex(); i = tree.SuccessorOf(i)) sum += tree[i];
        benchmark::DoNotOptimize(sum);
    }
}

void StdSetIterate(benchmark::State& state, int n) {
    std::set<int32_t> set;
    for (int32_t key : ShuffledKeys(n, 3)) set.insert(key);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t x : set) sum += x;
        benchmark::DoNotOptimize(sum);
    }
}

// The same tree ordered by a function object the compiler can inline, to
// separate the cost of the tree from the cost of an indirect call per compare.
struct IntLessInline {
    bool operator()(const int32_t& a, const int32_t& b) const { return a < b; }
};

template <class I>
void UtlTreeInlineInsert(benchmark::State& state, int n) {
    const std::vector<int32_t> keys = ShuffledKeys(n, 3);
    for (auto _ : state) {
        CUtlRedBlackTree<int32_t, I, IntLessInline> tree;
        for (int32_t key : keys) tree.InsertKey(key);
        benchmark::DoNotOptimize(tree.Root());
    }
}

template <class I>
void UtlTreeInlineFind(benchmark::State& state, int n) {
    CUtlRedBlackTree<int32_t, I, IntLessInline> tree;
    for (int32_t key : ShuffledKeys(n, 3)) tree.InsertKey(key);
    const std::vector<int32_t> wanted = ShuffledKeys(n, 5);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t key : wanted) sum += static_cast<int64_t>(tree.FindKey(key));
        benchmark::DoNotOptimize(sum);
    }
}

using BenchFn = void (*)(benchmark::State&, int);

// One row of the result table. Both library forms are measured against the same standard function,
// and container and op together must be unique among the rows, because they form the lookup name.
struct Pairing {
    const char* container;
    const char* op;
    BenchFn utl16;  // 16-bit index form (or the only form)
    BenchFn utl32;  // 32-bit index form, used above 10^4; null when there is none
    BenchFn standard;
};

const Pairing kPairings[] = {
    {"vector", "push", UtlVectorPush, nullptr, StdVectorPush},
    {"vector", "insert", UtlVectorInsert, nullptr, StdVectorInsert},
    {"vector", "find", UtlVectorFind, nullptr, StdVectorFind},
    {"vector", "iterate", UtlVectorIterate, nullptr, StdVectorIterate},
    {"list", "push", UtlListPush<uint16_t>, UtlListPush<int32_t>, StdListPush},
    {"list", "insert", UtlListInsert<uint16_t>, UtlListInsert<int32_t>, StdListInsert},
    {"list", "find", UtlListFind<uint16_t>, UtlListFind<int32_t>, StdListFind},
    {"list", "iterate", UtlListIterate<uint16_t>, UtlListIterate<int32_t>, StdListIterate},
    {"tree", "push", UtlTreePush<uint16_t>, UtlTreePush<int32_t>, StdSetPush},
    {"tree", "insert", UtlTreeInsert<uint16_t>, UtlTreeInsert<int32_t>, StdSetInsert},
    {"tree", "find", UtlTreeFind<uint16_t>, UtlTreeFind<int32_t>, StdSetFind},
    {"tree", "iterate", UtlTreeIterate<uint16_t>, UtlTreeIterate<int32_t>, StdSetIterate},
    {"tree-inl", "insert", UtlTreeInlineInsert<uint16_t>, UtlTreeInlineInsert<int32_t>, StdSetInsert},
    {"tree-inl", "find", UtlTreeInlineFind<uint16_t>, UtlTreeInlineFind<int32_t>, StdSetFind},
};

// Gives, for example, "vector/push/utl/1000". Registration and the final table must both use it,
// or the lookups find nothing.
std::string Name(const Pairing& p, const char* side, int n) {
    return std::string(p.container) + "/" + p.op + "/" + side + "/" + std::to_string(n);
}

// Keeps each run's time per iteration by name, passing everything on to the
// console as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // The median of the repetitions, in CPU time so that other work on the
    // machine disturbs the figures less.
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the library reports several aggregates, such as mean and median; only
        // the median is kept. It is stored under function_name, which lacks the suffixes the
        // library adds for minimum time and repetitions, so it equals the text from Name.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Returns false and leaves *time untouched when no median was stored, for instance because a
    // command-line filter left that benchmark out.
    bool Find(const std::string& name, double* time) const {
        auto it = m_times.find(name);
        if (it == m_times.end()) return false;
        *time = it->second;
        return true;
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Pairing& p : kPairings) {
        for (int n : kSizes) {
            // At n = 10000 the 16-bit form still runs; from 100000 on the 32-bit form takes over.
            // Vectors have a null utl32 and keep their only form at each size.
            const BenchFn utl = (n > 10000 && p.utl32) ? p.utl32 : p.utl16;
            // Side 0 is the library and side 1 the standard container. The size is passed as a
            // plain extra argument, so it reaches the result name only through Name.
            for (int side = 0; side < 2; ++side)
                benchmark::RegisterBenchmark(Name(p, side ? "std" : "utl", n).c_str(),
                                             side ? p.standard : utl, n)
                    ->MinTime(0.05)
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true)
                    ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nTime ratio library / standard (above 1.50 is over target)\n");
    std::printf("%-8s %-8s", "", "");
    for (int n : kSizes) std::printf(" %10d", n);
    std::printf("\n");
    for (const Pairing& p : kPairings) {
        std::printf("%-8s %-8s", p.container, p.op);
        for (int n : kSizes) {
            double utl = 0.0;
            double standard = 0.0;
            // A ratio needs both times and a nonzero divisor; otherwise the cell shows a dash. The
            // mark uses the unrounded value: 1.504 prints as 1.50 with "!", while exactly 1.5 gets
            // none.
            if (reporter.Find(Name(p, "utl", n), &utl) && reporter.Find(Name(p, "std", n), &standard) &&
                standard > 0.0)
                std::printf(" %9.2f%s", utl / standard, utl / standard > 1.5 ? "!" : " ");
            else
                std::printf(" %10s", "-");
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
