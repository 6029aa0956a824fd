// The map against a plain vector that applies the map's rules word for word, under random
// edits with keys packed around the precision, so that equality within the precision is
// not transitive and the stored order drifts from the order of values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ds/compare.h"
#include "ds/map.h"
#include "gamefile/stream.h"
#include "script/random.h"
#include "script/variables.h"

namespace tb {
namespace {

struct Pair {
    RValue key, value;
};

// The rules, each a scan of the stored order, by the precision the map reads too.
struct Model {
    explicit Model(const double* p) : precision(p) {}

    const double* precision;
    std::vector<Pair> pairs;

    // The lowest position whose key compares equal, or -1.
    ptrdiff_t FirstMatch(const RValue& k) const {
        for (size_t i = 0; i < pairs.size(); ++i)
            if (CompareValues(pairs[i].key, k, *precision) == 0) return ptrdiff_t(i);
        return -1;
    }
    // The last position whose key compares less or equal, or -1.
    ptrdiff_t LastNotGreater(const RValue& k) const {
        for (size_t i = pairs.size(); i-- > 0;)
            if (CompareValues(pairs[i].key, k, *precision) <= 0) return ptrdiff_t(i);
        return -1;
    }
    void Add(const RValue& k, const RValue& v) {
        pairs.insert(pairs.begin() + (LastNotGreater(k) + 1), {k, v});
    }
    void Replace(const RValue& k, const RValue& v) {
        const ptrdiff_t i = FirstMatch(k);
        if (i >= 0) pairs[size_t(i)].value = v;
    }
    void Delete(const RValue& k) {
        const ptrdiff_t i = FirstMatch(k);
        if (i >= 0) pairs.erase(pairs.begin() + i);
    }
    RValue FindValue(const RValue& k) const {
        const ptrdiff_t i = FirstMatch(k);
        return i >= 0 ? pairs[size_t(i)].value : RValue();
    }
    // Nothing when no key is not less (not the last key).
    RValue FindPrevious(const RValue& k) const {
        for (size_t i = 0; i < pairs.size(); ++i)
            if (CompareValues(pairs[i].key, k, *precision) >= 0)
                return i > 0 ? pairs[i - 1].key : RValue();
        return RValue();
    }
    RValue FindNext(const RValue& k) const {
        const size_t i = size_t(LastNotGreater(k) + 1);
        return i < pairs.size() ? pairs[i].key : RValue();
    }
    std::string Text() const {
        CStream s;
        WriteInteger(s, 401);
        WriteInteger(s, int32_t(pairs.size()));
        for (const Pair& p : pairs) SaveValue(s, p.key);
        for (const Pair& p : pairs) SaveValue(s, p.value);
        return ToHex(s);
    }
};

// Alike to the last bit, so that NaN keys can be compared too.
bool Same(const RValue& a, const RValue& b) {
    return a.kind == b.kind && std::memcmp(&a.real, &b.real, sizeof a.real) == 0 &&
           a.text == b.text;
}

std::string Show(const RValue& v) {
    return v.IsString() ? "'" + v.text.str() + "'" : std::to_string(v.real);
}

class MapModelTest : public ::testing::Test {
  protected:
    uint32_t Draw(uint32_t n) { return random_.Below(n); }

    // Keys on a grid of halves, on the edges between powers of two the index may use for
    // its cells, each moved by a few halves of the precision; some texts, huge and
    // infinite reals and now and then a NaN.
    RValue Key() {
        const uint32_t r = Draw(100);
        if (r < 12) {
            static const char* const texts[] = {"", "a", "ab", "b", "key1"};
            return RValue::String(texts[Draw(5)]);
        }
        if (r < 14) {
            static const double odd[] = {1e300,
                                         -1e300,
                                         1e20,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN()};
            return RValue::Real(odd[Draw(r == 12 ? 5 : 6)]);
        }
        static const int shifts[] = {0, 1, 7, 20, 21, 22};
        const double edge = std::ldexp(0.5, -shifts[Draw(6)]) * double(Draw(2));
        const double base = double(int(Draw(9)) - 4) + edge;
        static const double steps[] = {0, 0.5, 1, 1.5, 2, 0.999999, 1.000001};
        const double eps = precision_ > 0 ? precision_ : 1e-12 * std::fabs(base);
        const double offset = steps[Draw(7)] * eps * (Draw(2) ? 1 : -1);
        return RValue::Real(base + offset);
    }

    // Precisions whose index cells fall differently, the relative one (0) among them.
    void NewPrecision() {
        static const double precisions[] = {kDefaultDsPrecision, 0.5, 0, 0.0078125, 1e-3, 3};
        precision_ = precisions[Draw(6)];
    }

    // Every question, on one key, asked of both.
    void Compare(const CDS_Map& m, const Model& model, const RValue& q, int step) {
        SCOPED_TRACE("step " + std::to_string(step) + " key " + Show(q));
        ASSERT_EQ(m.Size(), int32_t(model.pairs.size()));
        ASSERT_EQ(m.Exists(q), model.FirstMatch(q) >= 0);
        ASSERT_TRUE(Same(m.FindValue(q), model.FindValue(q)));
        ASSERT_TRUE(Same(m.FindNext(q), model.FindNext(q)));
        ASSERT_TRUE(Same(m.FindPrevious(q), model.FindPrevious(q)));
        ASSERT_TRUE(Same(m.FindFirst(), model.pairs.empty() ? RValue() : model.pairs[0].key));
        ASSERT_TRUE(Same(m.FindLast(), model.pairs.empty() ? RValue() : model.pairs.back().key));
    }

    // Walks the keys with find_first / find_next, deleting some of them on the way.
    void Walk(CDS_Map& m, Model& model, int step) {
        RValue k = model.pairs.empty() ? RValue() : model.pairs[0].key;
        ASSERT_TRUE(Same(m.FindFirst(), k));
        for (int n = 0; n < 40 && !model.pairs.empty(); ++n) {
            const RValue next = model.FindNext(k);
            ASSERT_TRUE(Same(m.FindNext(k), next)) << "walk at step " << step;
            if (Draw(3) == 0) {
                m.Delete(k);
                model.Delete(k);
            }
            k = next;
        }
    }

    RandomGenerator random_;
    double precision_ = kDefaultDsPrecision;  // the game's, which every map here reads
};

TEST_F(MapModelTest, AgreesWithTheRulesUnderRandomEdits) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random_.SetSeed(seed);
        precision_ = kDefaultDsPrecision;
        CDS_Map m(&precision_);
        Model model(&precision_);
        for (int step = 0; step < 4000; ++step) {
            const uint32_t op = Draw(100);
            const RValue k = Key();
            // Texts among the values: a lookup answers a real value from the index alone.
            const RValue v = Draw(4) ? RValue::Real(step) : RValue::String(std::to_string(step));
            if (op < 45) {
                m.Add(k, v);
                model.Add(k, v);
            } else if (op < 55) {
                m.Replace(k, v);
                model.Replace(k, v);
            } else if (op < 68 + (model.pairs.size() > 300 ? 20 : 0)) {
                m.Delete(k);
                model.Delete(k);
            } else if (op < 90) {
                // Only look: with adds still pending, lookups must answer as if ordered.
            } else if (op < 93) {
                NewPrecision();
            } else if (op < 95) {
                Walk(m, model, step);
            } else if (op < 97) {
                ASSERT_EQ(m.WriteText(), model.Text()) << step;
                CDS_Map copy(&precision_);
                if (Draw(2)) {
                    copy.CopyFrom(m);
                } else {
                    ASSERT_TRUE(copy.ReadText(m.WriteText()));
                }
                m = CDS_Map();
                m.CopyFrom(copy);
            } else if (op < 99) {
                // Read back in a shuffled order: the keys are taken as stored.
                for (size_t i = model.pairs.size(); i > 1; --i)
                    std::swap(model.pairs[i - 1], model.pairs[Draw(uint32_t(i))]);
                ASSERT_TRUE(m.ReadText(model.Text()));
            } else {
                m.Clear();
                model.pairs.clear();
            }
            Compare(m, model, Key(), step);
            if (HasFatalFailure()) return;
        }
    }
}

// Under the relative precision an infinity equals the opposite one, so neither the place of
// an added infinity nor the first match of one is found by halving.
TEST_F(MapModelTest, InfinitiesUnderTheRelativePrecision) {
    const double inf = std::numeric_limits<double>::infinity();
    precision_ = 0;
    CDS_Map m(&precision_);
    Model model(&precision_);
    const RValue keys[] = {RValue::Real(-1),  RValue::Real(0),   RValue::Real(1),
                           RValue::Real(2),   RValue::Real(inf), RValue::String("a"),
                           RValue::Real(-inf)};
    for (const RValue& k : keys) {
        m.Add(k, RValue::Real(k.real * 2));
        model.Add(k, RValue::Real(k.real * 2));
    }
    ASSERT_EQ(m.WriteText(), model.Text());
    for (const double q : {-inf, -2.0, 1.0, inf}) {
        SCOPED_TRACE(q);
        EXPECT_TRUE(Same(m.FindValue(RValue::Real(q)), model.FindValue(RValue::Real(q))));
        EXPECT_TRUE(Same(m.FindNext(RValue::Real(q)), model.FindNext(RValue::Real(q))));
        EXPECT_TRUE(Same(m.FindPrevious(RValue::Real(q)), model.FindPrevious(RValue::Real(q))));
    }
}

// Sequential and scrambled integer keys (the index's homes for them are close together),
// then fractional and text keys among them, and most of them deleted again.
TEST_F(MapModelTest, ManyKeysThenDeletes) {
    CDS_Map m(&precision_);
    Model model(&precision_);
    for (int i = 0; i < 3000; ++i) {
        const RValue k = RValue::Real(double((i * 7919) % 3000));
        m.Add(k, RValue::Real(i));
        model.pairs.push_back({k, RValue::Real(i)});
    }
    std::stable_sort(model.pairs.begin(), model.pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.key.real < b.key.real; });
    for (int i = 0; i < 1000; ++i) {
        const RValue k = i % 2 ? RValue::Real(i + 0.5) : RValue::String("t" + std::to_string(i));
        m.Add(k, RValue::Real(-i));
        model.Add(k, RValue::Real(-i));
    }
    ASSERT_EQ(m.WriteText(), model.Text());
    for (int i = 0; i < 4000; i += 1 + i % 3) {
        const RValue k = RValue::Real(i % 2 ? i / 2 + 0.5 : i);
        m.Delete(k);
        model.Delete(k);
        const RValue q = RValue::Real(i / 3);
        ASSERT_TRUE(Same(m.FindValue(q), model.FindValue(q))) << i;
        ASSERT_TRUE(Same(m.FindNext(q), model.FindNext(q))) << i;
    }
    ASSERT_EQ(m.WriteText(), model.Text());
}

// Whole keys from 0 up, many of them: the map looks these up by the key itself while they
// are dense enough, so the ranges here grow, thin out and grow again, with keys within and
// just beyond the precision of whole keys, second keys equal to whole ones, and precision
// changes between the edits.
TEST_F(MapModelTest, WholeKeysAsTheyGrowAndThin) {
    struct Phase {
        uint32_t range;  // whole keys below it
        int adds, deletes;
        double precision;
    };
    static const Phase phases[] = {
        {16, 40, 0, kDefaultDsPrecision},      {3000, 1500, 0, kDefaultDsPrecision},
        {3000, 0, 1450, kDefaultDsPrecision},  {3000, 800, 0, 1e-3},
        {70000, 300, 0, kDefaultDsPrecision},  {3000, 0, 900, 0.5},
        {40, 200, 100, kDefaultDsPrecision},   {3000, 600, 0, 0},
        {3000, 400, 300, kDefaultDsPrecision},
    };
    random_.SetSeed(11);
    CDS_Map m(&precision_);
    Model model(&precision_);
    int step = 0;
    for (const Phase& phase : phases) {
        precision_ = phase.precision;
        const double eps = phase.precision > 0 ? phase.precision : 1e-12;
        // A whole key now and then moved within or just beyond the precision.
        const auto key = [&]() {
            const double whole = double(Draw(phase.range));
            static const double moves[] = {0, 0, 0, 0, 1, -1, 1.5, 0.5, -0.999};
            return RValue::Real(whole + moves[Draw(9)] * eps);
        };
        for (int i = 0; i < phase.adds; ++i, ++step) {
            const RValue k = key();
            m.Add(k, RValue::Real(step));
            model.Add(k, RValue::Real(step));
            if (i % 64 == 0) Compare(m, model, key(), step);
            if (HasFatalFailure()) return;
        }
        for (int i = 0; i < phase.deletes && !model.pairs.empty(); ++i, ++step) {
            // Mostly stored keys, so that the range thins out.
            const RValue k = Draw(4) ? model.pairs[Draw(uint32_t(model.pairs.size()))].key : key();
            m.Delete(k);
            model.Delete(k);
            if (i % 64 == 0) Compare(m, model, key(), step);
            if (HasFatalFailure()) return;
        }
        // Every question near a sample of whole keys, and at their halves.
        for (uint32_t w = 0; w < phase.range; w += 1 + phase.range / 200) {
            for (const double q :
                 {double(w), w + eps, w - eps, w + 1.01 * eps, w - 1.01 * eps, w + 0.5, w - 0.25}) {
                Compare(m, model, RValue::Real(q), step);
                if (HasFatalFailure()) return;
            }
        }
        Compare(m, model, RValue::Real(-0.0), step);
        ASSERT_EQ(m.WriteText(), model.Text()) << step;
    }
}

// A whole key added beside stored keys within its precision, among whole keys dense enough
// to be found by the key itself: it goes after the keys it equals, whatever part of the map
// holds them.
TEST_F(MapModelTest, WholeKeyBesideKeysItEquals) {
    const double eps = kDefaultDsPrecision;
    const std::vector<std::vector<double>> cases = {
        {50 + 0.5 * eps, 50},  {60 - eps, 60},     {70 + 1.5 * eps, 70}, {80, 80},
        {0.25 * eps, -0.0, 0}, {90, 90 + eps, 90}, {-0.0, 0.5 * eps, 0}, {99 + eps, 99 - eps, 99},
    };
    for (const auto& adds : cases) {
        CDS_Map m(&precision_);
        Model model(&precision_);
        for (int k = 0; k < 100; ++k) {
            if (k % 10 == 0) continue;
            m.Add(RValue::Real(k), RValue::Real(-k));
            model.Add(RValue::Real(k), RValue::Real(-k));
        }
        for (size_t i = 0; i < adds.size(); ++i) {
            m.Add(RValue::Real(adds[i]), RValue::Real(double(i)));
            model.Add(RValue::Real(adds[i]), RValue::Real(double(i)));
            for (const double q : adds) Compare(m, model, RValue::Real(q), int(i));
            ASSERT_EQ(m.WriteText(), model.Text()) << adds[0];
        }
    }
}

// Whole keys in scrambled order: they sit in the hash until a share of their range is held,
// then move to the dense part, where add, find, exists and replace are answered alone. A
// fractional key beside them, a text value, deleted keys whose nodes are reused and a
// precision the dense part cannot serve each make those answers step aside.
TEST_F(MapModelTest, ScrambledWholeKeysAsTheDensePartForms) {
    random_.SetSeed(5);
    const double eps = kDefaultDsPrecision;
    constexpr int kRange = 6000;
    CDS_Map m(&precision_);
    Model model(&precision_);
    const auto both = [&](auto op) {
        op(m);
        op(model);
    };
    // Questions near whole key w, with a replace now and then.
    const auto ask = [&](int w, int step) {
        for (const double q : {double(w), w + eps, w - 0.5 * eps, w + 1.5 * eps, w + 0.5}) {
            const RValue k = RValue::Real(q);
            Compare(m, model, k, step);
            if (Draw(2) == 0) {
                const RValue v = Draw(2) ? RValue::Real(-step) : RValue::String("r");
                both([&](auto& x) { x.Replace(k, v); });
                ASSERT_TRUE(Same(m.FindValue(k), model.FindValue(k))) << step;
            }
        }
    };
    double twin = -1;  // a whole key with a second key equal to it, added before it
    for (int i = 0; i < kRange; ++i) {
        const RValue k = RValue::Real(double((i * 7919) % kRange));
        const RValue v = i % 7 ? RValue::Real(i) : RValue::String("v" + std::to_string(i));
        if (i % 400 == 0) {  // the next key's twin goes first, so it is the first match
            twin = double(((i + 1) * 7919) % kRange);
            both([&](auto& x) { x.Add(RValue::Real(twin - 0.5 * eps), RValue::Real(-i)); });
        }
        both([&](auto& x) { x.Add(k, v); });
        if (i % 400 == 200) {  // both gone: no real key left in the hash
            both([&](auto& x) { x.Delete(RValue::Real(twin)); });
            both([&](auto& x) { x.Delete(RValue::Real(twin)); });
        }
        if (i == 1500) both([&](auto& x) { x.Add(RValue::Real(77.25), RValue::Real(-1)); });
        if (i == 2500) both([&](auto& x) { x.Delete(RValue::Real(77.25)); });
        if (i == 3000) precision_ = 0.5;
        if (i == 3100) precision_ = eps;
        if (i % 97 == 0 || i % 400 == 1) {
            ask(int(Draw(kRange)), i);
            ask(int(k.real), i);
            ask(int(twin), i);
            Compare(m, model, RValue::Real(77.25), i);
            if (HasFatalFailure()) return;
        }
        if (i % 1000 == 999) {
            ASSERT_EQ(m.WriteText(), model.Text()) << i;
        }
    }
    // Deletes free nodes that later adds reuse, with the order pending again.
    for (int i = 0; i < 300; ++i) {
        const RValue k = RValue::Real(double(Draw(kRange)));
        both([&](auto& x) { x.Delete(k); });
    }
    for (int i = 0; i < 600; ++i) {
        const RValue k = RValue::Real(double(Draw(kRange + 100)));
        both([&](auto& x) { x.Add(k, RValue::Real(i)); });
        if (i % 50 == 0) ask(int(k.real), i);
        if (HasFatalFailure()) return;
    }
    Walk(m, model, 0);
    ASSERT_EQ(m.WriteText(), model.Text());
}

}  // namespace
}  // namespace tb
