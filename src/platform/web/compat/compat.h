// What the wasm tool chain's C++ library and C library lack of what the core uses, given in
// their own names so that the core compiles unchanged. The web build includes this first in
// every file (-include); the desktop build never sees it.
#pragma once

#ifdef __cplusplus

#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <type_traits>

namespace std {

#ifndef __cpp_lib_bit_cast
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

// Floating-point conversions: printf's exact conversions in the "C" locale, which the
// standard defines these by, and strtod for reading.

inline to_chars_result __web_put(char* first, char* last, const char* text, size_t n) {
    if (n > size_t(last - first)) return {last, errc::value_too_large};
    memcpy(first, text, n);
    return {first + n, errc()};
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt,
                                int precision) {
    if (precision < 0) precision = 6;
    const char* conversion = fmt == chars_format::fixed        ? "%.*f"
                             : fmt == chars_format::scientific ? "%.*e"
                                                               : "%.*g";
    const int n = snprintf(nullptr, 0, conversion, precision, value);
    if (n < 0 || size_t(n) > size_t(last - first)) return {last, errc::value_too_large};
    char* text = static_cast<char*>(malloc(size_t(n) + 1));
    snprintf(text, size_t(n) + 1, conversion, precision, value);
    const to_chars_result r = __web_put(first, last, text, size_t(n));
    free(text);
    return r;
}

// The shortest text that reads back as the same value, in fixed or scientific form, whichever
// is shorter (fixed on a tie).
inline to_chars_result to_chars(char* first, char* last, double value) {
    if (!isfinite(value)) {
        const char* t =
            isnan(value) ? (signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");
        return __web_put(first, last, t, strlen(t));
    }
    char sci[40];
    int digits = 1;
    for (; digits < 17; ++digits) {
        snprintf(sci, sizeof sci, "%.*e", digits - 1, value);
        if (strtod(sci, nullptr) == value) break;
    }
    snprintf(sci, sizeof sci, "%.*e", digits - 1, value);
    // sci is [-]d[.ddd]e±XX: the significant digits and the decimal exponent.
    const bool negative = sci[0] == '-';
    const char* p = sci + (negative ? 1 : 0);
    char mantissa[24];
    size_t m = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') mantissa[m++] = *p;
    const int exponent = atoi(p + 1);
    while (m > 1 && mantissa[m - 1] == '0') --m;
    // Scientific: d[.ddd]e±XX with at least two exponent digits.
    char scientific[40];
    size_t s = 0;
    if (negative) scientific[s++] = '-';
    scientific[s++] = mantissa[0];
    if (m > 1) {
        scientific[s++] = '.';
        for (size_t i = 1; i < m; ++i) scientific[s++] = mantissa[i];
    }
    s += size_t(snprintf(scientific + s, sizeof scientific - s, "e%c%02d", exponent < 0 ? '-' : '+',
                         exponent < 0 ? -exponent : exponent));
    // Fixed: the same digits with the point moved; a whole number is written exactly (as long,
    // and nearer the value than the shortest digits padded with zeros).
    char fixed[360];
    size_t f = 0;
    if (exponent >= int(m) - 1) {
        f = size_t(snprintf(fixed, sizeof fixed, "%.0f", value));
    } else {
        if (negative) fixed[f++] = '-';
        if (exponent < 0) {
            fixed[f++] = '0';
            fixed[f++] = '.';
            for (int i = -1; i > exponent; --i) fixed[f++] = '0';
        }
        for (int i = 0; size_t(i) < m; ++i) {
            if (exponent >= 0 && i == exponent + 1) fixed[f++] = '.';
            fixed[f++] = mantissa[i];
        }
    }
    return f <= s ? __web_put(first, last, fixed, f) : __web_put(first, last, scientific, s);
}

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format fmt = chars_format::general) {
    // The pattern strtod would take, without what from_chars refuses: leading blanks, a
    // plus sign, hexadecimal.
    const char* p = first;
    if (p != last && *p == '-') ++p;
    auto is = [&](const char* at, const char* word) {
        for (; *word; ++word, ++at)
            if (at == last || (*at | 0x20) != *word) return false;
        return true;
    };
    const char* end = p;
    if (is(p, "inf")) {
        end = p + (is(p, "infinity") ? 8 : 3);
    } else if (is(p, "nan")) {
        end = p + 3;
        if (end != last && *end == '(') {
            const char* q = end + 1;
            while (q != last && (isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
            if (q != last && *q == ')') end = q + 1;
        }
    } else {
        const char* q = p;
        bool any = false;
        while (q != last && *q >= '0' && *q <= '9') ++q, any = true;
        if (q != last && *q == '.') {
            ++q;
            while (q != last && *q >= '0' && *q <= '9') ++q, any = true;
        }
        if (!any) return {first, errc::invalid_argument};
        end = q;
        const bool exponent_allowed = fmt != chars_format::fixed;
        if (exponent_allowed && q != last && (*q == 'e' || *q == 'E')) {
            const char* r = q + 1;
            if (r != last && (*r == '+' || *r == '-')) ++r;
            const char* digits = r;
            while (r != last && *r >= '0' && *r <= '9') ++r;
            if (r != digits) end = r;
        }
        if (fmt == chars_format::scientific && end == q) return {first, errc::invalid_argument};
    }
    const size_t n = size_t(end - first);
    char small[64];
    char* text = n < sizeof small ? small : static_cast<char*>(malloc(n + 1));
    memcpy(text, first, n);
    text[n] = 0;
    errno = 0;
    const double v = strtod(text, nullptr);
    const bool range = errno == ERANGE;
    if (text != small) free(text);
    if (range) return {end, errc::result_out_of_range};
    value = v;
    return {end, errc()};
}

}  // namespace std

#endif  // __cplusplus

// No process is ever started here (posix_spawn fails), so there is nothing to close in one.
#include <spawn.h>
static inline int posix_spawn_file_actions_addclosefrom_np(posix_spawn_file_actions_t*, int) {
    return ENOSYS;
}
