/*
 * Tests the script data structures (stack, queue, list, map and priority queue) both through their
 * C++ classes and through script calls. The direct tests cover several areas: value comparison
 * under a precision, ordering on empty and full structures, the queue's backing array growth and
 * compaction, list sorting against a reference insertion sort, and map searches against a linear
 * model. They also check the hex text form's byte layout, round trips and refusal of truncated or
 * malformed input. The script tests run source in a test::ScriptWorld and count the error messages
 * caught by the host's show_error hook. Those tests check number reuse, rounding of structure
 * numbers, copy checks, per-game precision and the generator used by shuffle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ds/compare.h"
#include "ds/containers.h"
#include "ds/store.h"
#include "ds/table.h"
#include "functions/register.h"
#include "gamefile/stream.h"
#include "runner/runner.h"
#include "script/engine.h"
#include "script/random.h"
#include "script/registry.h"
#include "script/variables.h"
#include "script_harness.h"

namespace tb {
namespace {

using test::IsReal;
using test::IsText;

// Builds a real RValue so the case tables below stay short; S does the same for text.
RValue R(double d) {
    return RValue::Real(d);
}
RValue S(const char* s) {
    return RValue::String(s);
}

// Empty fixture shared by the container tests and used as the base of DsScript.
struct DsTest : ::testing::Test {};

// The entries of a list, front to back.
std::vector<RValue> Items(const CDS_List& l) {
    std::vector<RValue> out;
    // Reads entries through FindValue by index, so the vector shows the order FindValue sees for
    // positions 0 to Size() - 1.
    for (int32_t i = 0; i < l.Size(); ++i) out.push_back(l.FindValue(i));
    return out;
}

// The precision is passed as a pointer; the default points at kDefaultDsPrecision, and the random
// sort test passes the address of its loop variable so each list compares by that round's
// precision.
CDS_List ListOf(const std::vector<RValue>& values, const double* precision = &kDefaultDsPrecision) {
    CDS_List l(precision);
    for (const RValue& v : values) l.Add(v);
    return l;
}

// ---- comparison

TEST_F(DsTest, CompareValuesPrecisionAndKinds) {
    // One comparison: the precision, two values, and the sign CompareValues must return.
    struct Case {
        double precision;
        RValue a, b;
        int expected;
    };
    // With precision 0 the tolerance for 1e6 is 1e6 * 1e-12 = 1e-6, so a difference of 1e-7 is
    // equal and 1e-5 is not; at 0 the relative rule gives nothing, so the 1e-12 floor makes 5e-13
    // equal. Texts compare by bytes, so "B" sorts below "a", and kind comes before magnitude.
    const Case cases[] = {
        {kDefaultDsPrecision, R(1), R(1.000000001), 0},
        {kDefaultDsPrecision, R(1), R(1.0000001), -1},
        {kDefaultDsPrecision, R(2), R(1), 1},
        {0.5, R(1), R(1.4), 0},
        {0.5, R(1), R(1.6), -1},
        {0, R(1e6), R(1e6 + 1e-7), 0},  // relative: 1e6 * 1e-12
        {0, R(1e6), R(1e6 + 1e-5), -1},
        {0, R(0), R(5e-13), 0},  // floor of 1e-12
        {kDefaultDsPrecision, S("a"), S("b"), -1},
        {kDefaultDsPrecision, S("B"), S("a"), -1},  // bytes, case-sensitive
        {kDefaultDsPrecision, S("ab"), S("ab"), 0},
        {kDefaultDsPrecision, R(1e30), S(""), -1},  // a real is below any text
        {kDefaultDsPrecision, S(""), R(-1e30), 1},
    };
    for (const Case& c : cases) {
        // The message prints both the real and the text part because a case may mix kinds.
        EXPECT_EQ(CompareValues(c.a, c.b, c.precision), c.expected)
            << c.precision << " " << c.a.real << c.a.text.view() << " " << c.b.real
            << c.b.text.view();
    }
}

// ---- stack and queue

TEST_F(DsTest, StackOrderAndEmptyResults) {
    CDS_Stack s;
    // An empty stack answers Pop and Top with real 0 rather than failing.
    EXPECT_TRUE(IsReal(s.Pop(), 0));
    EXPECT_TRUE(IsReal(s.Top(), 0));
    for (int i = 0; i < 40; ++i) s.Push(R(i));
    s.Push(S("top"));
    EXPECT_EQ(s.Size(), 41);
    EXPECT_TRUE(IsText(s.Top(), "top"));
    EXPECT_TRUE(IsText(s.Pop(), "top"));
    // After the text comes off, the 40 reals must come back in reverse push order, 39 down to 0.
    for (int i = 39; i >= 0; --i) EXPECT_TRUE(IsReal(s.Pop(), i));
    EXPECT_TRUE(s.Empty());
}

TEST_F(DsTest, QueueCompactsOnlyWhenHeadPassesHalfTheTail) {
    CDS_Queue q;
    for (int i = 0; i < 40; ++i) q.Enqueue(R(i));
    // Growth in steps of 16 gives 16, 32, then 48, the first multiple of 16 that holds 40 entries.
    EXPECT_EQ(q.BackingLength(), 48u);  // grown 16 at a time
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(IsReal(q.Dequeue(), i));
    EXPECT_EQ(q.HeadIndex(), 20);  // 20 is not greater than 40 div 2
    EXPECT_EQ(q.TailIndex(), 40);
    // The 21st dequeue makes head 21, which is greater than 40 / 2 = 20, so the 19 live entries
    // 21..39 move to the front: head 0, tail 19.
    EXPECT_TRUE(IsReal(q.Dequeue(), 20));
    EXPECT_EQ(q.HeadIndex(), 0);
    EXPECT_EQ(q.TailIndex(), 19);
    EXPECT_EQ(q.BackingLength(), 48u);  // compaction keeps the array
    EXPECT_TRUE(IsReal(q.Head(), 21));
    EXPECT_TRUE(IsReal(q.Tail(), 39));
    EXPECT_EQ(q.Size(), 19);

    // Short queues never compact: head must pass 16.
    CDS_Queue small;
    for (int i = 0; i < 16; ++i) small.Enqueue(R(i));
    for (int i = 0; i < 16; ++i) small.Dequeue();
    // Head 16 equals tail 16, and the queue is under the 16 threshold, so no compaction happens
    // even though every entry is gone.
    EXPECT_EQ(small.HeadIndex(), 16);
    EXPECT_TRUE(small.Empty());
    // Dequeue, Head and Tail on an empty queue give real 0; the enqueue that follows must still be
    // seen at both ends despite the stale head index.
    EXPECT_TRUE(IsReal(small.Dequeue(), 0));
    EXPECT_TRUE(IsReal(small.Head(), 0));
    EXPECT_TRUE(IsReal(small.Tail(), 0));
    small.Enqueue(S("x"));
    EXPECT_TRUE(IsText(small.Head(), "x"));
    EXPECT_TRUE(IsText(small.Tail(), "x"));
}

// ---- list

TEST_F(DsTest, ListPositionsOutsideTheRangeChangeNothing) {
    // One edit: operation name, position, and the reals the list must hold afterwards.
    struct Case {
        const char* op;
        int32_t pos;
        std::vector<double> expected;
    };
    // Insert accepts positions 0 to Size (3 appends at the end); replace and delete accept 0 to
    // Size - 1; -1 and any larger position leave the list unchanged.
    const Case cases[] = {
        {"insert", -1, {1, 2, 3}}, {"insert", 0, {9, 1, 2, 3}}, {"insert", 3, {1, 2, 3, 9}},
        {"insert", 4, {1, 2, 3}},  {"replace", -1, {1, 2, 3}},  {"replace", 2, {1, 2, 9}},
        {"replace", 3, {1, 2, 3}}, {"delete", -1, {1, 2, 3}},   {"delete", 0, {2, 3}},
        {"delete", 2, {1, 2}},     {"delete", 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // A fresh three-entry list for each case, so no case sees another's edit.
        CDS_List l = ListOf({R(1), R(2), R(3)});
        const std::string op = c.op;
        if (op == "insert") l.Insert(c.pos, R(9));
        if (op == "replace") l.Replace(c.pos, R(9));
        if (op == "delete") l.Delete(c.pos);
        std::vector<double> got;
        for (const RValue& v : Items(l)) got.push_back(v.real);
        EXPECT_EQ(got, c.expected) << c.op << " " << c.pos;
    }
    CDS_List l = ListOf({R(1), S("a")});
    // FindValue outside 0..Size-1 gives real 0.
    EXPECT_TRUE(IsReal(l.FindValue(-1), 0));
    EXPECT_TRUE(IsReal(l.FindValue(2), 0));
    // FindIndex compares by the list's precision, returning the first matching position or -1; "A"
    // misses "a" because comparison is by bytes.
    EXPECT_EQ(l.FindIndex(R(1.000000001)), 0);  // equal within the default precision
    EXPECT_EQ(l.FindIndex(S("a")), 1);
    EXPECT_EQ(l.FindIndex(S("A")), -1);
    EXPECT_EQ(l.FindIndex(R(0)), -1);
}

TEST_F(DsTest, ListInsertAcrossGrowthKeepsOrder) {
    CDS_List l;
    // Every insert goes to position 0, so each shifts all earlier entries; the 17th and 33rd
    // inserts land on full arrays.
    for (int i = 0; i < 33; ++i) l.Insert(0, R(i));  // 16 and 32 are full arrays
    ASSERT_EQ(l.Size(), 33);
    // Front-inserting 0..32 reverses them, so position i holds 32 - i.
    for (int i = 0; i < 33; ++i) EXPECT_TRUE(IsReal(l.FindValue(i), 32 - i));
}

TEST_F(DsTest, ListSortStability) {
    // 1 and 1.000000001 compare equal, so their relative order shows the stability rule.
    const RValue a = R(1.000000001), b = R(1);
    CDS_List up = ListOf({a, R(0), b, S("z"), S("y")});
    up.Sort(true);
    const std::vector<RValue> ascending = {R(0), a, b, S("y"), S("z")};
    // Ascending puts a before b because they tie and a came first.
    EXPECT_EQ(Items(up), ascending);  // equal entries keep their order

    CDS_List down = ListOf({a, R(0), b, S("z"), S("y")});
    down.Sort(false);
    const std::vector<RValue> descending = {S("z"), S("y"), b, a, R(0)};
    // Descending puts b before a: in the reference sort below, descending stops only on a strictly
    // greater predecessor, so an equal entry moves ahead of earlier equals.
    EXPECT_EQ(Items(down), descending);  // equal entries swap

    CDS_List mixed = ListOf({R(2), S("a"), R(1)});
    mixed.Sort(true);
    // Reals sort below every text whatever their size, so the text ends last ascending and first
    // descending.
    EXPECT_EQ(Items(mixed), (std::vector<RValue>{R(1), R(2), S("a")}));
    mixed.Sort(false);
    EXPECT_EQ(Items(mixed), (std::vector<RValue>{S("a"), R(2), R(1)}));
}

TEST_F(DsTest, ListSortMatchesTheInsertionSortOnRandomLists) {
    // The reference is the defining insertion sort; the list may take a faster route.
    auto reference = [](std::vector<RValue> v, bool ascending, double precision) {
        // Each x moves left while its predecessor is out of place; ascending stops at a
        // predecessor less than or equal to x, which keeps equal entries in input order, and
        // descending stops only at one strictly greater, which reverses equal runs.
        for (size_t i = 1; i < v.size(); ++i) {
            RValue x = v[i];
            size_t j = i;
            for (; j > 0; --j) {
                const int c = CompareValues(v[j - 1], x, precision);
                if (ascending ? c <= 0 : c > 0) break;
                v[j] = v[j - 1];
            }
            v[j] = x;
        }
        return v;
    };
    RandomGenerator random;
    // A fixed seed makes every round's lists the same on each run, so a failure message's round
    // number can be replayed.
    random.SetSeed(99);
    for (double precision : {kDefaultDsPrecision, 0.0, 0.5}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<RValue> values;
            const uint32_t n = random.Below(60);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t k = random.Below(10);
                if (k == 0)
                    values.push_back(S(k % 2 ? "b" : "a"));
                else if (k < 3)
                    values.push_back(R(double(random.Below(5)) + 1e-9 * random.Below(3)));
                else
                    values.push_back(R(double(random.Below(8)) - 4));
            }
            for (bool ascending : {true, false}) {
                // Each direction sorts its own copy of the same values.
                CDS_List l = ListOf(values, &precision);
                l.Sort(ascending);
                EXPECT_EQ(Items(l), reference(values, ascending, precision))
                    << "precision " << precision << " round " << round << " up " << ascending;
            }
        }
    }
}

TEST_F(DsTest, ListShuffleDrawsTwicePerExchangeFromTheGivenGenerator) {
    CDS_List l;
    for (int i = 0; i < 10; ++i) l.Add(R(i));
    RandomGenerator random, reference;
    random.SetSeed(1234);
    reference.SetSeed(1234);
    l.Shuffle(random);
    // 10 entries times 8 exchanges each times 2 draws per exchange is 160 NextReal calls; the
    // shuffled list's generator must end exactly where the reference does.
    for (int i = 0; i < 10 * 8 * 2; ++i) reference.NextReal();
    EXPECT_EQ(random.Seed(), reference.Seed());

    std::vector<double> got;
    for (const RValue& v : Items(l)) got.push_back(v.real);
    // This seed moves at least one entry; sorting the result back shows nothing was lost or
    // duplicated.
    EXPECT_NE(got, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // The same seed gives the same order.
    CDS_List again;
    for (int i = 0; i < 10; ++i) again.Add(R(i));
    RandomGenerator same;
    same.SetSeed(1234);
    again.Shuffle(same);
    // A generator with the same seed produces the same permutation.
    EXPECT_EQ(Items(again), Items(l));
    CDS_List empty;
    empty.Shuffle(same);  // draws nothing
    // Both `same` and `reference` have made 160 draws, so equal seeds show the empty shuffle drew
    // nothing.
    EXPECT_EQ(same.Seed(), reference.Seed());
}

// ---- map

TEST_F(DsTest, MapDuplicatesAndNeighbours) {
    CDS_Map m;
    m.Add(R(5), S("five"));
    m.Add(R(3), S("three a"));
    m.Add(R(1), S("one"));
    // Key 3 is added twice, after 1 and 5, so the map holds a duplicate pair between other keys.
    m.Add(R(3), S("three b"));
    // One lookup: which search, the key, and the expected result.
    struct Case {
        const char* op;
        RValue key;
        RValue expected;
    };
    // FindNext gives the smallest key strictly above the query, or 0 when none. FindPrevious gives
    // the largest key strictly below, but only while some key is not below the query, so 6 and the
    // text "a" (every real key is below a text) give 0.
    const Case cases[] = {
        {"value", R(3), S("three a")},  // the first added of equal keys
        {"value", R(3.000000001), S("three a")},
        {"value", R(4), R(0)},
        {"next", R(3), R(5)},
        {"next", R(0), R(1)},
        {"next", R(2), R(3)},
        {"next", R(5), R(0)},
        {"next", S("a"), R(0)},
        {"previous", R(3), R(1)},
        {"previous", R(1), R(0)},
        {"previous", R(4), R(3)},
        {"previous", R(6), R(0)},  // beyond every key: nothing
        {"previous", S("a"), R(0)},
    };
    for (const Case& c : cases) {
        const std::string op = c.op;
        // Dispatches on the operation name; anything other than value and next is previous.
        RValue got = op == "value"  ? m.FindValue(c.key)
                     : op == "next" ? m.FindNext(c.key)
                                    : m.FindPrevious(c.key);
        EXPECT_EQ(got, c.expected) << c.op << " " << c.key.real << c.key.text.view();
    }
    // FindFirst and FindLast return keys, not values.
    EXPECT_TRUE(IsReal(m.FindFirst(), 1));
    EXPECT_TRUE(IsReal(m.FindLast(), 5));
    EXPECT_TRUE(m.Exists(R(3)));
    EXPECT_FALSE(m.Exists(R(2)));

    m.Replace(R(4), S("four"));  // a missing key adds nothing
    EXPECT_EQ(m.Size(), 4);
    EXPECT_FALSE(m.Exists(R(4)));
    // Replace on a duplicate key changes the earliest added of them: "three a" becomes "three c"
    // and "three b" is untouched.
    m.Replace(R(3), S("three c"));
    EXPECT_TRUE(IsText(m.FindValue(R(3)), "three c"));
    m.Delete(R(3));  // the first match only
    EXPECT_EQ(m.Size(), 3);
    EXPECT_TRUE(IsText(m.FindValue(R(3)), "three b"));
    m.Delete(R(3));
    // The third delete finds no key 3 and leaves the size at 2.
    m.Delete(R(3));
    EXPECT_EQ(m.Size(), 2);

    CDS_Map empty;
    // Every search on an empty map gives real 0.
    EXPECT_TRUE(IsReal(empty.FindFirst(), 0));
    EXPECT_TRUE(IsReal(empty.FindLast(), 0));
    EXPECT_TRUE(IsReal(empty.FindNext(R(1)), 0));
    EXPECT_TRUE(IsReal(empty.FindPrevious(R(1)), 0));
}

TEST_F(DsTest, LargeMapStaysSortedAndFindsLikeALinearSearch) {
    // Enough keys for the halving search to run, added in a scrambled order, with strings
    // and a run of duplicates.
    CDS_Map m;
    std::vector<double> keys;
    // 1009 is prime and 37 is not a multiple of it, so each key 0..1008 occurs; 3000 = 2 * 1009 +
    // 982, so 982 keys occur three times and the rest twice, key 0 at i = 0, 1009 and 2018.
    for (int i = 0; i < 3000; ++i) keys.push_back(double((i * 37) % 1009));  // each about 3 times
    for (size_t i = 0; i < keys.size(); ++i) m.Add(R(keys[i]), R(double(i)));
    // Texts are added after the reals but sort above all of them, and "a" sorts before "b" though
    // added later.
    m.Add(S("b"), R(-1));
    m.Add(S("a"), R(-2));
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(m.Size(), 3002);
    EXPECT_TRUE(IsReal(m.FindFirst(), 0));
    EXPECT_TRUE(IsText(m.FindLast(), "b"));
    // Half steps from -1.5 to 1009 hit every key, every gap between keys and both ends of the
    // range.
    for (double k = -1.5; k <= 1009; k += 0.5) {
        const auto lo = std::lower_bound(keys.begin(), keys.end(), k);
        const auto hi = std::upper_bound(keys.begin(), keys.end(), k);
        const RValue prev = lo == keys.begin() ? R(0) : R(*(lo - 1));  // some key is a text
        // When no real key is above k, the next key is "a", the lowest text key.
        const RValue next = hi == keys.end() ? S("a") : R(*hi);
        EXPECT_EQ(m.FindPrevious(R(k)), prev) << k;
        EXPECT_EQ(m.FindNext(R(k)), next) << k;
        // Exists is true exactly when the sorted vector holds k, so the half-step queries never
        // exist.
        EXPECT_EQ(m.Exists(R(k)), lo != hi) << k;
    }
    // Equal keys keep the order they were added in: key 0 came from i = 0, 1009, 2018.
    EXPECT_TRUE(IsReal(m.FindValue(R(0)), 0));
    // Deleting removes the earliest added of equal keys, so the values surface in add order 0,
    // 1009, 2018.
    m.Delete(R(0));
    EXPECT_TRUE(IsReal(m.FindValue(R(0)), 1009));
    m.Delete(R(0));
    EXPECT_TRUE(IsReal(m.FindValue(R(0)), 2018));
    // 1008 is the largest real key, so its next is the first text.
    EXPECT_TRUE(IsText(m.FindNext(R(1008)), "a"));
    EXPECT_TRUE(IsReal(m.FindValue(S("a")), -2));

    // Emptying whole stretches of keys keeps every neighbour search right.
    for (int k = 100; k < 900; ++k)
        while (m.Exists(R(k))) m.Delete(R(k));
    EXPECT_TRUE(IsReal(m.FindNext(R(99)), 900));
    EXPECT_TRUE(IsReal(m.FindPrevious(R(900)), 99));
    EXPECT_TRUE(IsReal(m.FindPrevious(R(500)), 99));
    CDS_Map copy;
    // A map read from its own text writes the same text and keeps the same searches.
    ASSERT_TRUE(copy.ReadText(m.WriteText()));
    EXPECT_EQ(copy.WriteText(), m.WriteText());
    EXPECT_EQ(copy.Size(), m.Size());
    EXPECT_TRUE(IsReal(copy.FindNext(R(99)), 900));
}

// Random adds, replaces and deletes against a plain sorted vector searched linearly: every
// block boundary (splits, a block's last key deleted or added) must keep the searches right.
TEST_F(DsTest, MapAgreesWithALinearModelUnderRandomEdits) {
    // The model's entries stay sorted by key, with equal keys in the order they were added.
    struct Pair {
        RValue key, value;
    };
    std::vector<Pair> model;  // sorted, equal keys in the order they were added
    // Linear lower bound under the default precision: index of the first key not below k.
    const auto first_not_less = [&](const RValue& k) {
        size_t i = 0;
        while (i < model.size() && CompareValues(model[i].key, k, kDefaultDsPrecision) < 0) ++i;
        return i;
    };
    // Linear upper bound: index of the first key strictly above k.
    const auto first_greater = [&](const RValue& k) {
        size_t i = 0;
        while (i < model.size() && CompareValues(model[i].key, k, kDefaultDsPrecision) <= 0) ++i;
        return i;
    };
    RandomGenerator random;
    random.SetSeed(7);
    CDS_Map m;
    // Keys 1e-9 apart are equal within the default precision.
    const auto key = [&](uint32_t r) {
        // About one value in nine gives a text key; reals run 0..399, and a value divisible by 5
        // adds 1e-9, giving keys that tie without being identical.
        return r % 9 == 0 ? S(r % 2 ? "k" : "j") : R(double(r % 400) + (r % 5 == 0 ? 1e-9 : 0));
    };
    for (int step = 0; step < 6000; ++step) {
        const RValue k = key(random.Below(100000));
        const RValue v = R(step);
        // op below 3 adds and op 3 replaces; deletes need op 4 or more, which only the wider range
        // of the later steps can draw.
        const uint32_t op = random.Below(step < 3000 ? 4 : 8);  // grows first, then shrinks
        if (op < 3) {
            m.Add(k, v);
            // Inserting at the first greater key places a new duplicate after its equals, as the
            // map does.
            model.insert(model.begin() + ptrdiff_t(first_greater(k)), {k, v});
        } else {
            // Replace and delete act on the first key equal to k, and do nothing when it is
            // absent.
            const size_t i = first_not_less(k);
            const bool found =
                i < model.size() && CompareValues(model[i].key, k, kDefaultDsPrecision) == 0;
            if (op == 3) {
                m.Replace(k, v);
                if (found) model[i].value = v;
            } else {
                m.Delete(k);
                if (found) model.erase(model.begin() + ptrdiff_t(i));
            }
        }
        // Sizes are compared after every step so a stray add or delete shows at the step that
        // caused it.
        ASSERT_EQ(m.Size(), int32_t(model.size()));
        const RValue q = key(random.Below(100000));
        const size_t lo = first_not_less(q), hi = first_greater(q);
        const bool found =
            lo < model.size() && CompareValues(model[lo].key, q, kDefaultDsPrecision) == 0;
        ASSERT_EQ(m.Exists(q), found) << step;
        // FindValue gives the first equal key's value, or the default RValue when none.
        ASSERT_EQ(m.FindValue(q), found ? model[lo].value : RValue()) << step;
        ASSERT_EQ(m.FindNext(q), hi < model.size() ? model[hi].key : RValue()) << step;
        // The model's previous key counts only while some key is not below q, which matches
        // FindPrevious in the map test above.
        ASSERT_EQ(m.FindPrevious(q), lo > 0 && lo < model.size() ? model[lo - 1].key : RValue())
            << step;
        if (!model.empty()) {
            ASSERT_EQ(m.FindFirst(), model.front().key);
            ASSERT_EQ(m.FindLast(), model.back().key);
        }
    }
    // The model ends with well over 500 entries, so the map worked at large sizes.
    EXPECT_GT(model.size(), 500u);  // the map had many blocks along the way
}

// ---- priority queue

TEST_F(DsTest, PrioritySelectionAndLastMovesIntoPlace) {
    CDS_Priority p;
    p.Add(S("a"), R(1));
    p.Add(S("b"), R(1));
    // 1.000000001 ties with 1 under the default precision, so all three entries share the lowest
    // and the highest priority.
    p.Add(S("c"), R(1.000000001));  // equal within the precision
    EXPECT_TRUE(IsText(p.FindMin(), "a"));
    // Among equal priorities both FindMin and FindMax pick the entry stored first.
    EXPECT_TRUE(IsText(p.FindMax(), "a"));  // the first stored of equals wins both ways
    EXPECT_TRUE(IsText(p.DeleteMin(), "a"));
    // Deleting a moves the last stored entry, c, into a's slot, so c is now stored ahead of b.
    EXPECT_TRUE(IsText(p.DeleteMin(), "c"));  // c moved into a's place
    EXPECT_TRUE(IsText(p.DeleteMin(), "b"));
    // An empty priority queue gives real 0 for DeleteMin and FindMax.
    EXPECT_TRUE(IsReal(p.DeleteMin(), 0));
    EXPECT_TRUE(IsReal(p.FindMax(), 0));

    p.Add(R(10), R(5));
    p.Add(R(20), R(-3));
    p.Add(R(30), R(9));
    p.Add(R(40), S("urgent"));  // a text priority is above every real
    // The lowest priority is -3, held by 20; the text priority makes 40 the maximum.
    EXPECT_TRUE(IsReal(p.FindMin(), 20));
    EXPECT_TRUE(IsReal(p.FindMax(), 40));
    p.ChangePriority(R(40), R(0));
    // Changing or finding the priority of an absent value does nothing and gives 0.
    p.ChangePriority(R(99), R(100));  // absent: nothing
    EXPECT_TRUE(IsReal(p.FindPriority(R(40)), 0));
    EXPECT_TRUE(IsReal(p.FindPriority(R(99)), 0));
    // With 40 lowered to 0, the highest priority is 9, held by 30.
    EXPECT_TRUE(IsReal(p.DeleteMax(), 30));
    // Deleting 10 moves the last stored entry, 40, into its slot; 20 (-3) and 40 (0) remain.
    p.DeleteValue(R(10));  // 40 moves into place
    EXPECT_EQ(p.Size(), 2);
    EXPECT_TRUE(IsReal(p.FindMax(), 40));
    EXPECT_TRUE(IsReal(p.FindMin(), 20));
    // Deleting an absent value leaves the size at 2.
    p.DeleteValue(R(7));
    EXPECT_EQ(p.Size(), 2);
}

// ---- text forms

// A structure of each kind with some content, and an empty one to read into.
template <typename T>
void ExpectRoundTrip(const T& full) {
    // Three rebuilds must each write the exact text: reading it back, CopyFrom, and reading a
    // lower-cased copy.
    const std::string text = full.WriteText();
    T copy;
    ASSERT_TRUE(copy.ReadText(text));
    EXPECT_EQ(copy.WriteText(), text);
    T dup;
    dup.CopyFrom(full);
    EXPECT_EQ(dup.WriteText(), text);
    // Lower-case digits decode alike.
    std::string lower = text;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    T again;
    ASSERT_TRUE(again.ReadText(lower));
    EXPECT_EQ(again.WriteText(), text);
}

// Every proper prefix fails and leaves `target`'s content alone.
template <typename T>
void ExpectPrefixesFail(const T& full, const T& target) {
    const std::string text = full.WriteText();
    const std::string before = target.WriteText();
    // Every length from 0 up to one short of the full text is tried.
    for (size_t n = 0; n < text.size(); ++n) {
        T t;
        // Each attempt starts from a copy of target, so a failed read that changed content would
        // show in the written text.
        t.CopyFrom(target);
        EXPECT_FALSE(t.ReadText(std::string_view(text).substr(0, n))) << n;
        EXPECT_EQ(t.WriteText(), before) << n;
    }
}

CDS_Stack SampleStack() {
    CDS_Stack s;
    s.Push(R(1.5));
    s.Push(S("two"));
    return s;
}
CDS_Queue SampleQueue() {
    CDS_Queue q;
    // Every third entry (i divisible by 3) is the text "q"; after five dequeues the head is 5, the
    // tail 20 and the backing array 32 long.
    for (int i = 0; i < 20; ++i) q.Enqueue(i % 3 ? R(i) : S("q"));
    for (int i = 0; i < 5; ++i) q.Dequeue();  // stale entries at the front
    return q;
}
CDS_List SampleList() {
    // Includes an empty text and a real near the top of the double range.
    return ListOf({S("x"), R(-2), S(""), R(1e300)});
}
CDS_Map SampleMap() {
    CDS_Map m;
    m.Add(S("k"), R(1));
    m.Add(R(2), S("v"));
    // Key 2 is stored twice, so duplicates pass through the text form.
    m.Add(R(2), R(3));
    return m;
}
CDS_Priority SamplePriority() {
    CDS_Priority p;
    p.Add(S("job"), R(4));
    p.Add(R(7), S("p"));
    return p;
}

TEST_F(DsTest, TextFormsRoundTrip) {
    ExpectRoundTrip(SampleStack());
    ExpectRoundTrip(SampleQueue());
    ExpectRoundTrip(SampleList());
    ExpectRoundTrip(SampleMap());
    ExpectRoundTrip(SamplePriority());
    // Empty stacks and queues must round-trip too.
    ExpectRoundTrip(CDS_Stack());
    ExpectRoundTrip(CDS_Queue());
}

// Hex fields joined, so expected texts can be written field by field.
std::string Hex(std::initializer_list<const char*> fields) {
    // Concatenates the fields with no separators.
    std::string out;
    for (const char* f : fields) out += f;
    return out;
}
// Written values: kind, real, text length and bytes.
const std::string kOne = Hex({"00000000", "000000000000F03F", "00000000"});
const std::string kTwo = Hex({"00000000", "0000000000000040", "00000000"});
const std::string kThree = Hex({"00000000", "0000000000000840", "00000000"});
const std::string kZero = Hex({"00000000", "0000000000000000", "00000000"});
const std::string kA = Hex({"01000000", "0000000000000000", "01000000", "61"});
const std::string kB = Hex({"01000000", "0000000000000000", "01000000", "62"});

TEST_F(DsTest, TextFormByteLayout) {
    CDS_Stack s;
    s.Push(R(1));
    s.Push(S("a"));
    // Values are written bottom to top, so R(1) comes before "a".
    EXPECT_EQ(s.WriteText(), Hex({"65000000", "02000000"}) + kOne + kA);  // 101, count

    CDS_Queue q;
    q.Enqueue(R(2));
    q.Dequeue();
    q.Enqueue(R(3));
    // 201, tail 2, head 1, backing length 16 and all 16 entries (the first stale).
    std::string queue = Hex({"C9000000", "02000000", "01000000", "10000000"}) + kTwo + kThree;
    for (int i = 0; i < 14; ++i) queue += kZero;
    EXPECT_EQ(q.WriteText(), queue);

    CDS_Map m;
    m.Add(R(2), S("a"));
    m.Add(R(1), S("b"));
    // 401, count 2, the keys in order, then their values.
    EXPECT_EQ(m.WriteText(), Hex({"91010000", "02000000"}) + kOne + kTwo + kB + kA);
    CDS_Priority p;
    p.Add(S("a"), R(1));
    // 501, count 1, the priority, then the value.
    EXPECT_EQ(p.WriteText(), Hex({"F5010000", "01000000"}) + kOne + kA);
    EXPECT_EQ(ListOf({}).WriteText(), "2D01000000000000");
}

TEST_F(DsTest, TextFormReadReplacesContentAsStored) {
    // The queue takes head, tail and backing array as written.
    CDS_Queue q;
    // Head 5, tail 20 and backing length 32 are taken exactly as SampleQueue wrote them.
    ASSERT_TRUE(q.ReadText(SampleQueue().WriteText()));
    EXPECT_EQ(q.HeadIndex(), 5);
    EXPECT_EQ(q.TailIndex(), 20);
    EXPECT_EQ(q.BackingLength(), 32u);
    EXPECT_TRUE(IsReal(q.Head(), 5));

    // A map's keys are not sorted again.
    CStream s;
    // A map text built by hand with keys 9 then 1, out of order.
    WriteInteger(s, 401);
    WriteInteger(s, 2);
    SaveValue(s, R(9));
    SaveValue(s, R(1));
    SaveValue(s, S("nine"));
    SaveValue(s, S("one"));
    CDS_Map m = SampleMap();
    // Reading replaces the sample's three entries; FindFirst 9 and FindLast 1 show the stored
    // order was kept.
    ASSERT_TRUE(m.ReadText(ToHex(s)));
    EXPECT_EQ(m.Size(), 2);
    EXPECT_TRUE(IsReal(m.FindFirst(), 9));
    EXPECT_TRUE(IsReal(m.FindLast(), 1));

    // A read stack keeps growing correctly.
    CDS_Stack st;
    ASSERT_TRUE(st.ReadText(SampleStack().WriteText()));
    // Twenty pushes on top of the two read entries give 22, with the last pushed on top.
    for (int i = 0; i < 20; ++i) st.Push(R(i));
    EXPECT_EQ(st.Size(), 22);
    EXPECT_TRUE(IsReal(st.Top(), 19));
}

TEST_F(DsTest, TruncatedTextsFailCleanly) {
    ExpectPrefixesFail(SampleStack(), SampleStack());
    ExpectPrefixesFail(SampleQueue(), SampleQueue());
    ExpectPrefixesFail(SampleList(), SampleList());
    ExpectPrefixesFail(SampleMap(), SampleMap());
    ExpectPrefixesFail(SamplePriority(), SamplePriority());
}

TEST_F(DsTest, WrongKindAndMalformedTextsChangeNothing) {
    // Writes the given integers in sequence as the start of a text.
    auto header = [](std::initializer_list<int32_t> ints) {
        CStream s;
        for (int32_t v : ints) WriteInteger(s, v);
        return s;
    };
    // The header followed by a single R(1) value, as hex.
    auto with_value = [&](std::initializer_list<int32_t> ints) {
        CStream s = header(ints);
        SaveValue(s, R(1));
        return ToHex(s);
    };
    const std::string list_text = SampleList().WriteText();
    // Each text must be refused by a stack, and the stack must keep its two sample entries.
    const std::string texts[] = {
        list_text,                      // another kind's number
        "not hex at all",               // decodes to zeros
        with_value({101, -1}),          // negative count
        with_value({101, 0x7FFFFFFF}),  // a count the data cannot hold
        with_value({101, 2}),           // one value short
    };
    for (const std::string& t : texts) {
        CDS_Stack s = SampleStack();
        EXPECT_FALSE(s.ReadText(t)) << t;
        EXPECT_EQ(s.WriteText(), SampleStack().WriteText()) << t;
    }

    // Queue headers are read as tail, head, backing length, matching the layout test; each case
    // breaks one rule: head 2 after tail 1, tail 2 past a backing length of 1, head -1, or a
    // backing length of 0x40000000 behind one value.
    const std::string queue_texts[] = {
        with_value({201, 1, 2, 1}),           // head after tail
        with_value({201, 2, 0, 1}),           // tail beyond the backing array
        with_value({201, 0, -1, 1}),          // negative head
        with_value({201, 1, 0, 0x40000000}),  // backing length the data cannot hold
        list_text,
    };
    for (const std::string& t : queue_texts) {
        CDS_Queue q = SampleQueue();
        EXPECT_FALSE(q.ReadText(t)) << t;
        EXPECT_EQ(q.WriteText(), SampleQueue().WriteText()) << t;
    }

    CDS_Map m = SampleMap();
    // Two keys and only one of the two values.
    CStream half = header({401, 2});
    SaveValue(half, R(1));
    SaveValue(half, R(2));
    SaveValue(half, R(3));  // keys complete, one value missing
    EXPECT_FALSE(m.ReadText(ToHex(half)));
    EXPECT_FALSE(m.ReadText(list_text));
    EXPECT_EQ(m.WriteText(), SampleMap().WriteText());
    CDS_Priority p = SamplePriority();
    // Each kind refuses another kind's text and keeps its content.
    EXPECT_FALSE(p.ReadText(SampleMap().WriteText()));
    EXPECT_EQ(p.WriteText(), SamplePriority().WriteText());
    CDS_List l = SampleList();
    EXPECT_FALSE(l.ReadText(SampleStack().WriteText()));
    EXPECT_EQ(l.WriteText(), list_text);
}

TEST_F(DsTest, CopyAndClear) {
    CDS_Queue q = SampleQueue();
    CDS_Queue c;
    c.Enqueue(S("old"));
    // CopyFrom replaces c's "old" entry with the sample's 15 live entries and writes the same
    // text, stale slots included.
    c.CopyFrom(q);
    EXPECT_EQ(c.Size(), 15);
    EXPECT_EQ(c.WriteText(), q.WriteText());
    c.Dequeue();
    // Dequeuing from the copy leaves the original at 15.
    EXPECT_EQ(q.Size(), 15);  // a copy, not a share
    c.Clear();
    EXPECT_TRUE(c.Empty());
    // After Clear, Head gives 0 and a new enqueue is at both ends.
    EXPECT_TRUE(IsReal(c.Head(), 0));
    c.Enqueue(R(1));
    EXPECT_TRUE(IsReal(c.Tail(), 1));

    CDS_Map m = SampleMap();
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_FALSE(m.Exists(R(2)));
    CDS_Priority p = SamplePriority();
    p.Clear();
    // A cleared priority queue answers FindMin with 0.
    EXPECT_TRUE(IsReal(p.FindMin(), 0));
}

// ---- script functions

TEST(DsFunctions, RegisteredWithTheirArgumentCounts) {
    // A fresh registry holding only the data structure functions.
    FunctionRegistry r;
    RegisterDsContainerFunctions(r);
    const std::pair<const char*, int> all[] = {
        {"ds_set_precision", 1},
        {"ds_stack_create", 0},
        {"ds_stack_destroy", 1},
        {"ds_stack_clear", 1},
        {"ds_stack_copy", 2},
        {"ds_stack_size", 1},
        {"ds_stack_empty", 1},
        {"ds_stack_push", 2},
        {"ds_stack_pop", 1},
        {"ds_stack_top", 1},
        {"ds_stack_write", 1},
        {"ds_stack_read", 2},
        {"ds_queue_create", 0},
        {"ds_queue_destroy", 1},
        {"ds_queue_clear", 1},
        {"ds_queue_copy", 2},
        {"ds_queue_size", 1},
        {"ds_queue_empty", 1},
        {"ds_queue_enqueue", 2},
        {"ds_queue_dequeue", 1},
        {"ds_queue_head", 1},
        {"ds_queue_tail", 1},
        {"ds_queue_write", 1},
        {"ds_queue_read", 2},
        {"ds_list_create", 0},
        {"ds_list_destroy", 1},
        {"ds_list_clear", 1},
        {"ds_list_copy", 2},
        {"ds_list_size", 1},
        {"ds_list_empty", 1},
        {"ds_list_add", 2},
        {"ds_list_insert", 3},
        {"ds_list_replace", 3},
        {"ds_list_delete", 2},
        {"ds_list_find_index", 2},
        {"ds_list_find_value", 2},
        {"ds_list_sort", 2},
        {"ds_list_shuffle", 1},
        {"ds_list_write", 1},
        {"ds_list_read", 2},
        {"ds_map_create", 0},
        {"ds_map_destroy", 1},
        {"ds_map_clear", 1},
        {"ds_map_copy", 2},
        {"ds_map_size", 1},
        {"ds_map_empty", 1},
        {"ds_map_add", 3},
        {"ds_map_replace", 3},
        {"ds_map_delete", 2},
        {"ds_map_exists", 2},
        {"ds_map_find_value", 2},
        {"ds_map_find_previous", 2},
        {"ds_map_find_next", 2},
        {"ds_map_find_first", 1},
        {"ds_map_find_last", 1},
        {"ds_map_write", 1},
        {"ds_map_read", 2},
        {"ds_priority_create", 0},
        {"ds_priority_destroy", 1},
        {"ds_priority_clear", 1},
        {"ds_priority_copy", 2},
        {"ds_priority_size", 1},
        {"ds_priority_empty", 1},
        {"ds_priority_add", 3},
        {"ds_priority_change_priority", 3},
        {"ds_priority_find_priority", 2},
        {"ds_priority_delete_value", 2},
        {"ds_priority_delete_min", 1},
        {"ds_priority_find_min", 1},
        {"ds_priority_delete_max", 1},
        {"ds_priority_find_max", 1},
        {"ds_priority_write", 1},
        {"ds_priority_read", 2},
    };
    // The count must match the table, and the loop checks names and argument counts in
    // registration order.
    ASSERT_EQ(r.Count(), int(std::size(all)));
    for (int i = 0; i < r.Count(); ++i) {  // in this order
        EXPECT_EQ(r.At(i).name, all[i].first);
        EXPECT_EQ(r.At(i).argc, all[i].second) << all[i].first;
    }
}

// Runs scripts in one world per test, so variables and structure numbers persist between Run
// calls.
struct DsScript : DsTest {
    test::ScriptWorld w;
    std::vector<std::string> shown;
    void SetUp() override {
        // Records each shown message and chooses kIgnore so the script continues past the bad
        // call.
        w.engine.host.show_error = [this](std::string_view t, bool) {
            shown.push_back(std::string(t));
            return ErrorChoice::kIgnore;
        };
    }
    RValue Run(std::string_view source) {
        test::RunResult r = w.Run(source);
        // A failed run is reported with its source and message; the result is still returned.
        EXPECT_TRUE(r.ok) << source << "\n" << r.message;
        return r.result;
    }
    // How many "does not exist" messages were shown (and forgets them).
    size_t Missing() {
        size_t n = 0;
        for (const std::string& t : shown) {
            // Every recorded message must end with kNoDataStructure; counting also clears the
            // record, so each check sees only new messages.
            EXPECT_TRUE(t.ends_with(kNoDataStructure)) << t;
            ++n;
        }
        shown.clear();
        return n;
    }
};

TEST_F(DsScript, NumbersAreReusedLowestFirstPerKind) {
    // a is 0 and b is 1; destroying a frees 0, which c takes, so c - a is 0.
    EXPECT_TRUE(IsReal(Run("a = ds_list_create(); b = ds_list_create(); ds_list_destroy(a);"
                           "c = ds_list_create(); return c - a"),
                       0));
    // Lists 0 and 1 are live, so the next list is 2.
    EXPECT_TRUE(IsReal(Run("return ds_list_create()"), 2));
    EXPECT_TRUE(IsReal(Run("return ds_stack_create()"), 0));  // its own numbering
    // Freeing 1 and 0 makes 0 the lowest empty number again, then 1; 2 is still live, so the third
    // create gives 3.
    EXPECT_TRUE(IsReal(Run("ds_list_destroy(1); ds_list_destroy(0); return ds_list_create()"), 0));
    EXPECT_TRUE(IsReal(Run("return ds_list_create()"), 1));
    EXPECT_TRUE(IsReal(Run("return ds_list_create()"), 3));
    EXPECT_EQ(Missing(), 0u);
}

// The table's free-slot bookkeeping against the plain rule (the lowest empty slot, else a new
// one) over a long mix of creations, destructions and destructions of empty numbers.
TEST(DsTableNumbers, FollowTheLowestEmptySlotRuleOverAMixOfOperations) {
    // live is the model: one flag per slot the table has made, true while occupied.
    DsTable<int> table;
    std::vector<bool> live;
    uint32_t seed = 12345;
    // A linear congruential step whose high bits give a number in 0..99.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 100; };
    for (int step = 0; step < 5000; ++step) {
        const uint32_t r = next();
        // 55 of every 100 steps create; the model takes the lowest free slot, or appends one when
        // all are occupied.
        if (r < 55) {
            size_t expect = 0;
            while (expect < live.size() && live[expect]) ++expect;
            if (expect == live.size()) live.push_back(false);
            live[expect] = true;
            ASSERT_EQ(table.Create(step), int32_t(expect)) << "step " << step;
        } else {
            // Ids run from -1 to live.size() + 1, so some destroys name no slot or an empty one,
            // and the model ignores them.
            const int64_t id = int64_t(next() % (live.size() + 3)) - 1;  // also -1 and past the end
            table.Destroy(id);
            if (id >= 0 && size_t(id) < live.size()) live[size_t(id)] = false;
        }
        // Count matches the number of slots ever made, occupied or not.
        ASSERT_EQ(table.Count(), live.size());
    }
    // Find must give an entry exactly for the occupied slots.
    for (size_t i = 0; i < live.size(); ++i) EXPECT_EQ(table.Find(int64_t(i)) != nullptr, live[i]);
}

TEST_F(DsScript, BadNumbersShowTheMessageAndGiveZero) {
    // All of the script's structures here are the first of their kind except gone, the second
    // stack, which is destroyed; s and l each hold 5.
    Run("s = ds_stack_create(); ds_stack_push(s, 5); q = ds_queue_create();"
        "l = ds_list_create(); ds_list_add(l, 5); m = ds_map_create(); p = ds_priority_create();"
        "gone = ds_stack_create(); ds_stack_destroy(gone)");
    struct Case {
        const char* call;
        bool missing;
    };
    // Numbers round to the nearest integer with halves to even: l + 0.5 (0.5) goes to 0 and 1.5 to
    // 2, which does not exist; q + 0.4 goes to 0; -0.4 goes to 0; only the low 32 bits count, so
    // 4294967296 + l is l. Popping s twice empties it without a message.
    const Case cases[] = {
        {"ds_stack_pop(gone)", true},
        {"ds_stack_pop(s)", false},
        {"ds_stack_pop(s)", false},  // empty and live: no message
        {"ds_stack_top(-1)", true},
        {"ds_stack_size(99)", true},
        {"ds_stack_destroy(gone)", true},
        {"ds_stack_write(\"0\")", false},  // a string counts as 0: the stack s
        {"ds_queue_dequeue(q + 1)", true},
        {"ds_queue_head(q + 0.4)", false},          // rounded
        {"ds_list_find_value(l + 0.5, 0)", false},  // halves to even
        {"ds_list_find_value(1.5, 0)", true},
        {"ds_list_find_index(4294967296 + l, 5)", false},  // the low 32 bits
        {"ds_map_find_first(m + 1)", true},
        {"ds_map_exists(-0.4, 1)", false},
        {"ds_priority_find_min(p + 1)", true},
        {"ds_priority_delete_max(p)", false},
        {"ds_list_sort(7, 1)", true},
        {"ds_list_read(7, \"\")", true},
    };
    for (const Case& c : cases) {
        // Only the calls that name a missing structure must return 0; the others return whatever
        // the structure holds.
        const RValue v = Run(std::string("return ") + c.call);
        EXPECT_EQ(Missing(), c.missing ? 1u : 0u) << c.call;
        if (c.missing) {
            EXPECT_TRUE(IsReal(v, 0)) << c.call;
        }
    }
    // l holds only 5: FindValue at 0 gives 5 and FindIndex of 3 gives -1, summing to 4.
    EXPECT_TRUE(IsReal(Run("return ds_list_find_value(l, 0) + ds_list_find_index(l, 3)"), 4));
}

TEST_F(DsScript, CopyChecksBothNumbers) {
    Run("a = ds_list_create(); ds_list_add(a, 1); b = ds_list_create(); ds_list_add(b, 2);"
        "ds_list_add(b, 3); ds_list_destroy(b)");
    // b is destroyed, so copying from it shows one message and leaves a as [1], giving 1 * 10 + 1
    // = 11.
    Run("ds_list_copy(a, b)");
    EXPECT_EQ(Missing(), 1u);
    EXPECT_TRUE(IsReal(Run("return ds_list_size(a) * 10 + ds_list_find_value(a, 0)"), 11));
    Run("ds_list_copy(b, a)");
    EXPECT_EQ(Missing(), 1u);
    // The same missing number as both arguments shows a single message.
    Run("ds_list_copy(b, b)");
    EXPECT_EQ(Missing(), 1u);
    // After the copy a is [7, 8]; the later add to c does not reach a, so a gives 2 * 10 + 8 = 28.
    Run("c = ds_list_create(); ds_list_add(c, 7); ds_list_add(c, 8); ds_list_copy(a, c);"
        "ds_list_add(c, 9)");
    EXPECT_TRUE(IsReal(Run("return ds_list_size(a) * 10 + ds_list_find_value(a, 1)"), 28));
    EXPECT_EQ(Missing(), 0u);
}

TEST_F(DsScript, OperationsThroughScripts) {
    struct Case {
        const char* code;
        RValue expected;
    };
    // Text results concatenate: "u" then "t" gives "ut". For the list, ds_set_precision(-0.5)
    // still makes 1.4 match 1, while the default does not. The sort flag 0.5 sorts ascending and
    // 0.4 descending. Insert position 0.6 rounds to 1, so replacing position 0 gives [5, 2]. A map
    // read of a list text fails and keeps the map at size 1, value 1.
    const Case cases[] = {
        {"s = ds_stack_create(); ds_stack_push(s, \"t\"); ds_stack_push(s, \"u\");"
         "return ds_stack_pop(s) + ds_stack_top(s)",
         S("ut")},
        {"s = ds_stack_create(); ds_stack_push(s, 1); ds_stack_push(s, 2);"
         "return ds_stack_size(s) * 10 + ds_stack_empty(s)",
         R(20)},
        {"q = ds_queue_create(); ds_queue_enqueue(q, 4); ds_queue_enqueue(q, 6);"
         "return ds_queue_dequeue(q) * 10 + ds_queue_tail(q) + ds_queue_empty(q)",
         R(46)},
        {"l = ds_list_create(); ds_list_add(l, 1); ds_set_precision(-0.5);"
         "return ds_list_find_index(l, 1.4)",
         R(0)},
        {"l = ds_list_create(); ds_list_add(l, 1); return ds_list_find_index(l, 1.4)", R(-1)},
        {"l = ds_list_create(); ds_list_add(l, 2); ds_list_add(l, 1); ds_list_add(l, 3);"
         "ds_list_sort(l, 0.5); return ds_list_find_value(l, 0)",
         R(1)},
        {"l = ds_list_create(); ds_list_add(l, 2); ds_list_add(l, 1); ds_list_add(l, 3);"
         "ds_list_sort(l, 0.4); return ds_list_find_value(l, 0)",
         R(3)},
        {"l = ds_list_create(); ds_list_add(l, 1); ds_list_insert(l, 0.6, 2);"
         "ds_list_replace(l, 0, 5); return ds_list_find_value(l, 0) * 10 + "
         "ds_list_find_value(l, 1.4)",
         R(52)},
        {"m = ds_map_create(); ds_map_add(m, \"k\", 3); ds_map_add(m, 1, 2);"
         "ds_map_replace(m, \"k\", 4); return ds_map_find_value(m, \"k\") * 10 + "
         "ds_map_find_first(m) + ds_map_exists(m, 2)",
         R(41)},
        {"m = ds_map_create(); ds_map_add(m, 1, 1); ds_map_add(m, 3, 3);"
         "return ds_map_find_next(m, 1) * 10 + ds_map_find_previous(m, 3)",
         R(31)},
        {"p = ds_priority_create(); ds_priority_add(p, \"a\", 2); ds_priority_add(p, \"b\", 1);"
         "ds_priority_change_priority(p, \"a\", 0); return ds_priority_delete_min(p) + "
         "ds_priority_find_max(p)",
         S("ab")},
        {"l = ds_list_create(); m = ds_map_create(); ds_map_add(m, 1, 1); ds_list_add(l, 5);"
         "ds_map_read(m, ds_list_write(l)); return ds_map_size(m) * 10 + ds_map_find_value(m, 1)",
         R(11)},
        {"a = ds_priority_create(); ds_priority_add(a, \"v\", 3); b = ds_priority_create();"
         "ds_priority_read(b, ds_priority_write(a)); ds_priority_clear(a);"
         "return ds_priority_find_priority(b, \"v\") * 10 + ds_priority_size(a)",
         R(30)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
        // Resets the precision so a ds_set_precision in one case does not carry into the next,
        // which runs in the same world.
        w.runner.data_structures.precision = kDefaultDsPrecision;
    }
    EXPECT_EQ(Missing(), 0u);
}

// Two games in one process each compare by their own precision: ds_set_precision in one
// reaches every comparing structure of that game, made before or after it, copied, read or
// cleared, and none of the other game's.
TEST(DsPrecision, EachGameComparesByItsOwn) {
    struct Case {
        // Setups run in both worlds before only the coarse one sets its precision.
        const char* setup;  // run in both games before the one sets its precision
        const char* query;  // run in both after
        RValue coarse, fine;
    };
    // Under 0.01, 0.1 and 0.1000001 tie; under the default they differ. So the coarse world finds
    // matches the fine one misses, keeps the tied sort entries in input order (0 for the less-than
    // test), and takes the first stored of tied priorities, "a".
    const Case cases[] = {
        {"l = ds_list_create(); ds_list_add(l, 0.1)", "return ds_list_find_index(l, 0.1000001)",
         R(0), R(-1)},
        {"k = ds_list_create(); ds_list_copy(k, l)", "return ds_list_find_index(k, 0.1000001)",
         R(0), R(-1)},
        {"s = ds_list_create(); ds_list_add(s, 0.1000001); ds_list_add(s, 0.1)",
         "ds_list_sort(s, 1); return ds_list_find_value(s, 0) < ds_list_find_value(s, 1)", R(0),
         R(1)},
        {"", "n = ds_list_create(); ds_list_add(n, 0.1); return ds_list_find_index(n, 0.1000001)",
         R(0), R(-1)},
        {"m = ds_map_create(); ds_map_add(m, 0.1, 5)", "return ds_map_exists(m, 0.1000001)", R(1),
         R(0)},
        {"r = ds_map_create(); ds_map_read(r, ds_map_write(m))",
         "return ds_map_find_value(r, 0.1000001)", R(5), R(0)},
        {"c = ds_map_create(); ds_map_add(c, 3, 3); ds_map_clear(c); ds_map_add(c, 0.1, 5)",
         "return ds_map_exists(c, 0.1000001)", R(1), R(0)},
        {"p = ds_priority_create(); ds_priority_add(p, \"a\", 0.1000001);"
         "ds_priority_add(p, \"b\", 0.1)",
         "return ds_priority_find_min(p)", S("a"), S("b")},
        {"q = ds_priority_create(); ds_priority_add(q, 0.1, 7)",
         "return ds_priority_find_priority(q, 0.1000001)", R(7), R(0)},
        {"g = ds_grid_create(2, 2); ds_grid_set(g, 1, 1, 0.1)",
         "return ds_grid_value_exists(g, 0, 0, 1, 1, 0.1000001)", R(1), R(0)},
        {"h = ds_grid_create(1, 1); ds_grid_copy(h, g)",
         "return ds_grid_value_disk_exists(h, 1, 1, 1, 0.1000001)", R(1), R(0)},
    };
    test::ScriptWorld coarse, fine;
    const auto run = [](test::ScriptWorld& w, const std::string& code) {
        const test::RunResult r = w.Run(code);
        EXPECT_TRUE(r.ok) << code << "\n" << r.message;
        return r.result;
    };
    for (const Case& c : cases) {
        // Every setup runs before the precision changes, so structures made, copied, read or
        // cleared earlier must still follow it.
        run(coarse, c.setup);
        run(fine, c.setup);
    }
    // Only the coarse world changes precision; the fine world keeps the default.
    run(coarse, "ds_set_precision(0.01)");
    for (const Case& c : cases) {
        EXPECT_EQ(run(coarse, c.query), c.coarse) << c.query;
        EXPECT_EQ(run(fine, c.query), c.fine) << c.query;
    }
    // The precision lives on each runner's data_structures, so the two worlds hold different
    // values.
    EXPECT_EQ(coarse.runner.data_structures.precision, 0.01);
    EXPECT_EQ(fine.runner.data_structures.precision, kDefaultDsPrecision);
}

TEST_F(DsScript, ShuffleDrawsFromTheRunnersGenerator) {
    // Seeds the engine's generator so its state after the script can be compared with a reference.
    w.engine.random.SetSeed(77);
    Run("l = ds_list_create(); for (i = 0; i < 5; i += 1) ds_list_add(l, i); ds_list_shuffle(l)");
    RandomGenerator reference;
    reference.SetSeed(77);
    // Five entries times 8 exchanges times 2 draws is 80 NextReal calls, which the shuffle must
    // take from the engine's generator.
    for (int i = 0; i < 5 * 8 * 2; ++i) reference.NextReal();
    EXPECT_EQ(w.engine.random.Seed(), reference.Seed());
}

}  // namespace
}  // namespace tb
