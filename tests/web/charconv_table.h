// Numbers to text and back through <charconv>, for a table of values and texts chosen at the
// edges (shortest forms, whole numbers past 2^53, subnormals, signs, what the reader refuses).
// The wasm build's C++ library lacks the floating-point conversions and gets its own
// (src/platform/web/compat/): the same table there and natively must read the same.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace tb::test {

// Builds one text from every conversion, so that two C++ libraries can be compared by equality.
// Each value gives one line: its shortest form, then fixed and scientific forms at six precisions.
// Each text, read in two formats, gives one line with the count of characters consumed, the error
// word and the resulting number.
inline std::string CharconvTable() {
    // The values sit at the edges. 5e-324 is the smallest subnormal, 2.2250738585072014e-308 the
    // smallest normal and 1.7976931348623157e308 the largest finite double. 1e22 is the largest
    // exactly representable power of ten and 1e23 is the first that is not. 9.5, 10.5 and -2.5 are
    // halfway cases for precision 0.
    const double values[] = {0,
                             -0.0,
                             1,
                             -1,
                             0.1,
                             0.2,
                             0.3,
                             1.0 / 3,
                             2.0 / 3,
                             123456789.125,
                             1e15,
                             1e16,
                             1e17,
                             1e21,
                             1e22,
                             1e23,
                             5e-324,
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             0.00001,
                             0.0001,
                             1e-7,
                             123e-20,
                             3.14159265358979,
                             100,
                             1234567,
                             12345678901234567890.0,
                             0.5,
                             0.25,
                             9.5,
                             10.5,
                             -2.5,
                             1.5e300,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    // The texts probe what from_chars refuses or stops at: a leading '+' or space (invalid, 0
    // consumed), hex prefixes, inf and nan spellings, overflow and underflow, the empty text, and
    // more digits than a double can hold.
    const char* texts[] = {"1",
                           "-1",
                           "+1",
                           " 1",
                           "1.",
                           ".5",
                           "-.5",
                           ".",
                           "1e5",
                           "1e",
                           "1e+",
                           "1e+5x",
                           "1.5E-3",
                           "0x10",
                           "inf",
                           "-infinity",
                           "INF",
                           "nan",
                           "nan(123)",
                           "nanx",
                           "1e400",
                           "-1e400",
                           "1e-400",
                           "abc",
                           "",
                           "123456789012345678901234567890",
                           "0.000000000000000000000000000001",
                           "12.5e2",
                           "7.25",
                           "1..2"};
    std::string out;
    // 512 bytes holds the longest field here. The largest double in fixed form with precision 17
    // is 309 integer digits, a point and 17 decimals, 327 characters.
    char buf[512];
    auto add = [&out](const char* from, const char* to) { out.append(from, to); };
    for (double v : values) {
        // Without a format, to_chars writes the shortest text that reads back to the same double,
        // for example 0.1 + 0.2 style values get 17 digits while 0.5 gets "0.5".
        add(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        // In fixed form the precision counts digits after the point. In scientific form it counts
        // digits after the first one. 17 significant digits tell any two doubles apart.
        for (int precision : {0, 1, 2, 6, 12, 17}) {
            out += ' ';
            add(buf,
                std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision).ptr);
            out += ' ';
            add(buf,
                std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision)
                    .ptr);
        }
        out += '\n';
    }
    for (const char* t : texts) {
        // Fixed reading takes no exponent. "1.5E-3" read as fixed stops at the E after 3
        // characters with 1.5, while general reads all 6 and gives 0.0015.
        for (std::chars_format f : {std::chars_format::general, std::chars_format::fixed}) {
            // from_chars leaves the value untouched when it refuses a text or finds it out of
            // range, so -7 in the output marks those cases.
            double v = -7;
            const auto r = std::from_chars(t, t + std::strlen(t), v, f);
            const char* ec = r.ec == std::errc()                      ? "ok"
                             : r.ec == std::errc::invalid_argument    ? "invalid"
                             : r.ec == std::errc::result_out_of_range ? "range"
                                                                      : "other";
            // The consumed count is ptr minus the start, 0 for an invalid text. For "1e+5x" read
            // as general it is 4 with the value 100000. %.17g prints every double distinctly.
            std::snprintf(buf, sizeof buf, "'%s' %d %s %.17g\n", t, int(r.ptr - t), ec, v);
            out += buf;
        }
    }
    return out;
}

}  // namespace tb::test
