// Type tests, random numbers, arithmetic, aggregates and plane geometry.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "functions/arguments.h"
#include "functions/register.h"
#include "runner/runner.h"
#include "script/errors.h"

namespace tb {

namespace {

// Roughly 57.2958. Dividing by it converts degrees to radians, and multiplying converts radians to
// degrees.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// A fault of a math function: the message, and the result stays real 0.
void Fail(Runner& r, const char* message) {
    // The caller's result is left untouched. Because Fail returns void, callers can write "return
    // Fail(...)".
    ShowRuntimeError(r.engine, message, false);
}

// An integral value as a 32-bit signed integer: only its low 32 bits remain. Infinite and
// NaN values have no integer and give 0.
double Low32(double integral) {
    // Values already inside the int32 range are returned unchanged, with no wrapping work.
    if (integral >= -2147483648.0 && integral <= 2147483647.0) return integral;
    if (!std::isfinite(integral)) return 0;
    const double low = std::fmod(integral, 4294967296.0);  // exact, in (-2^32, 2^32)
    // Example: 3e9 keeps its low 32 bits as 3000000000, which reads as -1294967296 when signed.
    // Likewise -3e9 becomes 1294967296.
    return double(int32_t(uint32_t(int64_t(low))));
}

// Values this close to an integer are that integer, so right angles give exact zeros.
double Snap(double v) {
    // nearbyint rounds to the nearest integer. For example, 2.99995 snaps to 3, while 2.9998 stays
    // as it is.
    const double r = std::nearbyint(v);
    return std::fabs(v - r) < 0.0001 ? r : v;
}

// --- type tests and random numbers

void is_real(Runner&, RValue& result, const RValue* const* args) {
    // Strings give 0 and every other value gives 1.
    result.real = args[0]->IsString() ? 0 : 1;
}
void is_string(Runner&, RValue& result, const RValue* const* args) {
    result.real = args[0]->IsString() ? 1 : 0;
}
void random(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // NextReal is scaled by the argument, so the argument sets the width of the range.
    result.real = r.engine.random.NextReal() * args[0].real;
}
void random_set_seed(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // The seed is rounded, then only its low 32 bits are kept. For example, -1 becomes 4294967295.
    r.engine.random.SetSeed(uint32_t(uint64_t(RoundToInt64(args[0].real))));
}
void random_get_seed(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    // The seed is read back as a signed 32-bit number. Seeds set within the int32 range therefore
    // come back unchanged, and 4294967295 reads as -1.
    result.real = double(int32_t(r.engine.random.Seed()));
}
void randomize(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue*) {
    r.engine.random.Randomize();
}
void choose(Runner& r, CInstance*, CInstance*, int argc, RValue& result, const RValue* args) {
    // Below picks which argument to copy. The whole value is copied, so a text argument stays
    // text. With no arguments, the result is left untouched.
    if (argc > 0) result = args[r.engine.random.Below(uint32_t(argc))];
}

// --- one real argument; these and the geometry below have fast forms

void abs(Runner&, RValue& result, const RValue* const* args) {
    result.real = std::fabs(args[0]->real);
}
void round(Runner&, RValue& result, const RValue* const* args) {
    // Halves to even; values beyond every 64-bit integer are integral already and stay.
    result.real = std::nearbyint(args[0]->real);
}
void floor(Runner&, RValue& result, const RValue* const* args) {
    // For example, floor(3000000000.5) is 3e9, which Low32 wraps to -1294967296. ceil works the
    // same way.
    result.real = Low32(std::floor(args[0]->real));
}
void ceil(Runner&, RValue& result, const RValue* const* args) {
    result.real = Low32(std::ceil(args[0]->real));
}
void sign(Runner&, RValue& result, const RValue* const* args) {
    const double x = args[0]->real;
    // NaN fails both comparisons and gives 0.
    result.real = x > 0 ? 1 : (x < 0 ? -1 : 0);
}
void frac(Runner&, RValue& result, const RValue* const* args) {
    const double x = args[0]->real;
    // trunc keeps the sign, so frac(-2.75) is -0.75, not 0.25.
    result.real = x - std::trunc(x);
}
void sqrt(Runner& r, RValue& result, const RValue* const* args) {
    const double x = args[0]->real;
    // Only values below zero fail, so -0 passes and gives -0.
    if (x < 0) return Fail(r, "Cannot apply sqrt to negative number.");
    result.real = std::sqrt(x);
}
void sqr(Runner&, RValue& result, const RValue* const* args) {
    result.real = args[0]->real * args[0]->real;
}
void exp(Runner&, RValue& result, const RValue* const* args) {
    result.real = std::exp(args[0]->real);
}
void ln(Runner& r, RValue& result, const RValue* const* args) {
    // Zero and negative values fail, since their logarithm is not finite or not real.
    if (args[0]->real <= 0) return Fail(r, "Error in function ln().");
    result.real = std::log(args[0]->real);
}
void log2(Runner& r, RValue& result, const RValue* const* args) {
    if (args[0]->real <= 0) return Fail(r, "Error in function log2().");
    result.real = std::log2(args[0]->real);
}
void log10(Runner& r, RValue& result, const RValue* const* args) {
    if (args[0]->real <= 0) return Fail(r, "Error in function log10().");
    result.real = std::log10(args[0]->real);
}
void logn(Runner& r, RValue& result, const RValue* const* args) {
    // The tests are written as !(n > 0) and !(x > 0), so NaN is rejected along with zero and
    // negatives.
    const double n = args[0]->real, x = args[1]->real;
    // Base 1 has no logarithm: its own is 0.
    if (!(n > 0) || n == 1 || !(x > 0)) return Fail(r, "Error in function logn().");
    // This is the change of base. For example, logn(2, 8) = ln 8 / ln 2 = 3.
    result.real = std::log(x) / std::log(n);
}
void sin(Runner&, RValue& result, const RValue* const* args) {
    result.real = std::sin(args[0]->real);
}
void cos(Runner&, RValue& result, const RValue* const* args) {
    result.real = std::cos(args[0]->real);
}
void tan(Runner&, RValue& result, const RValue* const* args) {
    result.real = std::tan(args[0]->real);
}
void arcsin(Runner& r, RValue& result, const RValue* const* args) {
    // Inputs with magnitude above 1 have no real arcsine. arccos below uses the same test.
    if (std::fabs(args[0]->real) > 1) return Fail(r, "Error in function arcsin().");
    result.real = std::asin(args[0]->real);
}
void arccos(Runner& r, RValue& result, const RValue* const* args) {
    if (std::fabs(args[0]->real) > 1) return Fail(r, "Error in function arccos().");
    result.real = std::acos(args[0]->real);
}
void arctan(Runner&, RValue& result, const RValue* const* args) {
    result.real = std::atan(args[0]->real);
}
void arctan2(Runner& r, RValue& result, const RValue* const* args) {
    const double a = std::atan2(args[0]->real, args[1]->real);
    // atan2 gives NaN only when an input is NaN, so that is the only case that fails.
    if (std::isnan(a)) return Fail(r, "Error in function arctan2().");
    result.real = a;
}
void degtorad(Runner&, RValue& result, const RValue* const* args) {
    result.real = args[0]->real / kDegreesPerRadian;
}
void radtodeg(Runner&, RValue& result, const RValue* const* args) {
    result.real = args[0]->real * kDegreesPerRadian;
}

// x to a whole power by squaring: the same products as repeated multiplication up to
// rounding, in 31 steps at most.
double WholePower(double x, int64_t n) {
    const bool reciprocal = n < 0;
    // Callers keep |n| at or below 2^31-1, so negating n cannot overflow and e has at most 31
    // bits.
    uint64_t e = uint64_t(reciprocal ? -n : n);
    double r = 1, base = x;
    while (e) {
        if (e & 1) r *= base;
        e >>= 1;
        // The base is not squared after the last bit, which avoids an extra product that could
        // overflow to infinity. Trace for x=3, n=5 (binary 101): r=3, base=9; then base=81; then
        // r=3*81=243.
        if (e) base *= base;
    }
    return reciprocal ? 1 / r : r;
}

void power(Runner& r, RValue& result, const RValue* const* args) {
    const double x = args[0]->real, n = args[1]->real;
    // A zero exponent gives 1 for every x, including 0 and NaN.
    if (n == 0) {
        result.real = 1;
        return;
    }
    if (x == 0 && n > 0) return;  // 0
    // Whole exponents within the int32 range use repeated products, so negative bases work. For
    // example, power(-2, 3) is -8.
    if (x != 0 && n == std::trunc(n) && std::fabs(n) <= 2147483647.0) {
        result.real = WholePower(x, int64_t(n));
        return;
    }
    // Negative x with a fractional power, 0 to a negative power, NaN.
    if (!(x > 0)) return Fail(r, "Error in function power().");
    // Only positive bases reach pow, which covers fractional exponents and whole exponents beyond
    // the int32 range.
    result.real = std::pow(x, n);
}

// --- aggregates

// The running result against the next value, for min (less = true) and max: first as reals
// while the result is a real, then as texts while it is a text.
void Aggregate(RValue& result, const RValue* args, int argc, bool less) {
    // With no arguments, the result is left untouched.
    if (argc <= 0) return;
    const RValue* best = &args[0];
    for (int i = 1; i < argc; ++i) {
        const RValue& v = args[i];
        // Both comparisons are strict, so on a tie the earlier argument is kept.
        if (!best->IsString() && (less ? v.real < best->real : v.real > best->real)) best = &v;
        // This check runs after the real test. If the real test has just chosen a text value, that
        // value is compared with itself, giving 0, and nothing changes.
        if (best->IsString()) {
            const int c = v.text.view().compare(best->text.view());
            if (less ? c < 0 : c > 0) best = &v;
        }
    }
    // The whole value is copied, so min and max can return a text.
    result = *best;
}

void min(Runner&, CInstance*, CInstance*, int argc, RValue& result, const RValue* args) {
    Aggregate(result, args, argc, true);
}
void max(Runner&, CInstance*, CInstance*, int argc, RValue& result, const RValue* args) {
    Aggregate(result, args, argc, false);
}
void min3(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // min3 and max3 always compare exactly three arguments, matching the count they are registered
    // with.
    Aggregate(result, args, 3, true);
}
void max3(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    Aggregate(result, args, 3, false);
}
void mean(Runner&, CInstance*, CInstance*, int argc, RValue& result, const RValue* args) {
    if (argc <= 0) return;
    double sum = 0;
    // Only the real member of each argument is summed.
    for (int i = 0; i < argc; ++i) sum += args[i].real;
    result.real = sum / argc;
}
void median(Runner&, CInstance*, CInstance*, int argc, RValue& result, const RValue* args) {
    // The first value is taken that has fewer than half the values strictly below it and at least
    // half at or below it. For (5, 1, 3, 2), half is 2 and the result is 2, so with an even count
    // the lower middle value wins.
    const double half = argc / 2.0;
    for (int i = 0; i < argc; ++i) {
        int below = 0, at_most = 0;
        for (int j = 0; j < argc; ++j) {
            below += args[j].real < args[i].real;
            at_most += args[j].real <= args[i].real;
        }
        // With no arguments the loop never runs, and the result is left untouched.
        if (below < half && at_most >= half) {
            result = args[i];
            return;
        }
    }
}

// --- geometry

void point_distance(Runner&, RValue& result, const RValue* const* args) {
    const double dx = args[2]->real - args[0]->real, dy = args[3]->real - args[1]->real;
    result.real = std::sqrt(dx * dx + dy * dy);
}
void point_direction(Runner&, RValue& result, const RValue* const* args) {
    const double dx = args[2]->real - args[0]->real, dy = args[3]->real - args[1]->real;
    // A vertical or zero offset is handled without atan2. Screen y grows downward, so a negative
    // dy points up and gives 90. Two identical points give 0.
    if (dx == 0) {
        result.real = dy > 0 ? 270 : (dy < 0 ? 90 : 0);
        return;
    }
    const double a = std::atan2(dy, dx) * kDegreesPerRadian;
    // atan2 works with y pointing up, so the angle is mirrored. For example, dx=1, dy=1 gives a=45
    // and a result of 315, while dx=-1, dy=0 gives a=180 and a result of 180.
    double d = a > 0 ? 360 - a : -a;
    if (d >= 360) d = 0;    // a tiny positive angle would round to 360, outside the range
    result.real = d + 0.0;  // no -0
}
void lengthdir_x(Runner&, RValue& result, const RValue* const* args) {
    // The angle is in degrees. Snap turns tiny values into exact zeros; for example,
    // lengthdir_x(10, 90) gives 0 instead of roughly 6e-16.
    result.real = Snap(args[0]->real * std::cos(args[1]->real / kDegreesPerRadian));
}
void lengthdir_y(Runner&, RValue& result, const RValue* const* args) {
    // The sign is flipped because y grows downward, so lengthdir_y(10, 90) is -10.
    result.real = Snap(-args[0]->real * std::sin(args[1]->real / kDegreesPerRadian));
}

}  // namespace

// RegisterFast takes handlers that receive only the runner, the result and argument pointers. A
// count of -1 is given to the functions that read argc and accept any number of arguments.
void RegisterMathFunctions(FunctionRegistry& r) {
    RegisterFast<&is_real>(r, "is_real", 1);
    RegisterFast<&is_string>(r, "is_string", 1);
    r.Register("random", &random, 1);
    r.Register("random_set_seed", &random_set_seed, 1);
    r.Register("random_get_seed", &random_get_seed, 0);
    r.Register("randomize", &randomize, 0);
    r.Register("choose", &choose, -1);
    RegisterFast<&abs>(r, "abs", 1);
    RegisterFast<&round>(r, "round", 1);
    RegisterFast<&floor>(r, "floor", 1);
    RegisterFast<&ceil>(r, "ceil", 1);
    RegisterFast<&sign>(r, "sign", 1);
    RegisterFast<&frac>(r, "frac", 1);
    RegisterFast<&sqrt>(r, "sqrt", 1);
    RegisterFast<&sqr>(r, "sqr", 1);
    RegisterFast<&exp>(r, "exp", 1);
    RegisterFast<&ln>(r, "ln", 1);
    RegisterFast<&log2>(r, "log2", 1);
    RegisterFast<&log10>(r, "log10", 1);
    RegisterFast<&logn>(r, "logn", 2);
    RegisterFast<&sin>(r, "sin", 1);
    RegisterFast<&cos>(r, "cos", 1);
    RegisterFast<&tan>(r, "tan", 1);
    RegisterFast<&arcsin>(r, "arcsin", 1);
    RegisterFast<&arccos>(r, "arccos", 1);
    RegisterFast<&arctan>(r, "arctan", 1);
    RegisterFast<&arctan2>(r, "arctan2", 2);
    RegisterFast<&degtorad>(r, "degtorad", 1);
    RegisterFast<&radtodeg>(r, "radtodeg", 1);
    RegisterFast<&power>(r, "power", 2);
    r.Register("min", &min, -1);
    r.Register("max", &max, -1);
    r.Register("min3", &min3, 3);
    r.Register("max3", &max3, 3);
    r.Register("mean", &mean, -1);
    r.Register("median", &median, -1);
    RegisterFast<&point_distance>(r, "point_distance", 4);
    RegisterFast<&point_direction>(r, "point_direction", 4);
    RegisterFast<&lengthdir_x>(r, "lengthdir_x", 2);
    RegisterFast<&lengthdir_y>(r, "lengthdir_y", 2);
}

}  // namespace tb
