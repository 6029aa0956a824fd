// Conversions between reals and texts, and text handling. Texts are byte strings with
// 1-based positions.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "functions/register.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/operators.h"
#include "system/real_text.h"

namespace tb {

namespace {

// The error shared by string_format, string_repeat and string_replace_all when a result would pass
// kMaxRepeatBytes.
constexpr const char* kOutOfMemory = "Out of memory.";

// Builds results made of several pieces in one buffer that keeps its room between calls
// (the game runs on one thread), so a call allocates only the result's own text. A buffer
// grown past a modest size is released again.
class Scratch {
  public:
    // Clearing at construction gives each user an empty buffer, whatever the last call left. All
    // Scratch objects share the one static string, so only one may be in use at a time; each
    // handler here passes its text to RString before its Scratch ends.
    Scratch() { buffer().clear(); }
    ~Scratch() {
        // Only a capacity above kKeep (65536 bytes) is given back, by swapping with an empty
        // string; a smaller buffer keeps its room for the next call.
        if (buffer().capacity() > kKeep) std::string().swap(buffer());
    }
    std::string& text() { return buffer(); }

  private:
    static constexpr size_t kKeep = 1 << 16;
    static std::string& buffer() {
        static std::string b;
        return b;
    }
};

// ASCII only, so bytes from 128 to 255 are neither letters nor digits.
inline bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// --- conversions

void real(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // A real argument passes through unchanged.
    if (!args[0].IsString()) {
        result.real = args[0].real;
        return;
    }
    double v = 0;
    // If parsing fails, the error is shown and result is left untouched.
    if (!ParseReal(args[0].text.view(), v)) {
        ShowRuntimeError(r.engine, "Error in function real().", false);
        return;
    }
    result.real = v;
}

void string(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // A text is returned as it is, not reformatted.
    if (args[0].IsString()) {
        result = args[0];
        return;
    }
    result.SetString(RString(RealToString(args[0].real)));
}

void string_format(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    if (args[0].IsString()) {
        result = args[0];
        return;
    }
    // The total width is rounded and checked against the limit before any formatting.
    const int64_t total = RoundToInt64(args[1].real);
    if (total > int64_t(kMaxRepeatBytes)) {
        ShowRuntimeError(r.engine, kOutOfMemory, false);
        return;
    }
    const int64_t decimals = RoundToInt64(args[2].real);
    // For example, 5000 decimals becomes 1000 and -7 becomes -1; a negative total becomes a width
    // of 0 on the next line.
    const int dec = int(std::clamp<int64_t>(decimals, -1, 1000));  // FormatReal bounds it
    result.SetString(RString(FormatReal(args[0].real, int(std::max<int64_t>(total, 0)), dec)));
}

void chr(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // Rounds, then keeps only the low 8 bits through the unsigned casts, so 321 gives byte 65 and
    // -1 gives byte 255.
    const char c = char(uint8_t(uint64_t(RoundToInt64(args[0].real))));
    result.SetString(RString(std::string_view(&c, 1)));
}

void ord(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const std::string_view s = args[0].text.view();
    // Reading the byte as unsigned makes high bytes give 128 to 255 rather than negative numbers;
    // an empty text gives 0.
    result.real = s.empty() ? 0 : double(static_cast<unsigned char>(s[0]));
}

// --- positions and pieces

void string_length(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // Counts bytes.
    result.real = double(args[0].text.size());
}

void string_pos(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const std::string_view sub = args[0].text.view(), s = args[1].text.view();
    // An empty sub, or no match, leaves result untouched. A match gives its 1-based position, so a
    // match at the start gives 1.
    if (sub.empty()) return;
    const size_t at = s.find(sub);
    if (at != std::string_view::npos) result.real = double(at + 1);
}

// `count` characters from the 1-based `index`: an index below 1 counts as 1, one beyond the
// end or a negative count gives the empty text, the count is cut at the end.
std::string_view Copy(std::string_view s, int64_t index, int64_t count) {
    // Worked on "hello": index 0 with count 3 gives "hel", and index 4 with count 10 gives "lo"
    // because substr cuts the count. Index 6 gives the empty text.
    if (index < 1) index = 1;
    if (count <= 0 || index > int64_t(s.size())) return {};
    return s.substr(size_t(index - 1), size_t(count));
}

void string_copy(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result.SetString(
        RString(Copy(args[0].text.view(), RoundToInt64(args[1].real), RoundToInt64(args[2].real))));
}

void string_char_at(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // One byte, or the empty text for an index past the end.
    result.SetString(RString(Copy(args[0].text.view(), RoundToInt64(args[1].real), 1)));
}

void string_delete(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const std::string_view s = args[0].text.view();
    const int64_t index = RoundToInt64(args[1].real), count = RoundToInt64(args[2].real);
    // Any index outside 1 to the length, or a count of 0 or less, returns the text unchanged.
    if (index < 1 || index > int64_t(s.size()) || count <= 0) {
        result.SetString(args[0].text);
        return;
    }
    const size_t from = size_t(index - 1);
    // The count is cut to the bytes from `from` to the end: "hello" with index 2 and count 10
    // gives n = 4 and the result "h".
    const size_t n = count < int64_t(s.size() - from) ? size_t(count) : s.size() - from;
    Scratch scratch;
    std::string& out = scratch.text();
    out.append(s.substr(0, from)).append(s.substr(from + n));
    result.SetString(RString(out));
}

void string_insert(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const std::string_view sub = args[0].text.view(), s = args[1].text.view();
    int64_t index = RoundToInt64(args[2].real);
    // The position is clamped at both ends: inserting "X" into "abc" at 2 gives "aXbc", at 0 gives
    // "Xabc" and at 10 gives "abcX".
    if (index < 1) index = 1;
    const size_t at = index > int64_t(s.size()) ? s.size() : size_t(index - 1);
    Scratch scratch;
    std::string& out = scratch.text();
    out.append(s.substr(0, at)).append(sub).append(s.substr(at));
    result.SetString(RString(out));
}

// --- letter case and filters

template <class Change>
void MapBytes(RValue& result, std::string_view s, Change change) {
    Scratch scratch;
    std::string& out = scratch.text();
    // Copies the text, then rewrites each byte in place, so the length never changes.
    out.assign(s);
    for (char& c : out) c = change(c);
    result.SetString(RString(out));
}

template <class Keep>
void FilterBytes(RValue& result, std::string_view s, Keep keep) {
    Scratch scratch;
    std::string& out = scratch.text();
    // Scratch starts empty, so out holds only the kept bytes.
    for (char c : s)
        if (keep(c)) out.push_back(c);
    result.SetString(RString(out));
}

void string_lower(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    MapBytes(result, args[0].text.view(),
             [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
}

void string_upper(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    MapBytes(result, args[0].text.view(),
             [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
}

void string_letters(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    FilterBytes(result, args[0].text.view(), IsLetter);
}

void string_digits(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    FilterBytes(result, args[0].text.view(), IsDigit);
}

void string_lettersdigits(Runner&, CInstance*, CInstance*, int, RValue& result,
                          const RValue* args) {
    FilterBytes(result, args[0].text.view(), [](char c) { return IsLetter(c) || IsDigit(c); });
}

void string_repeat(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const std::string_view s = args[0].text.view();
    const int64_t count = RoundToInt64(args[1].real);
    // A count of 0 or less, or an empty text, gives the empty text without an error.
    if (count <= 0 || s.empty()) {
        result.SetString(RString());
        return;
    }
    // Dividing the limit instead of multiplying the size keeps the test itself from overflowing;
    // with a 3-byte text, the count may be at most kMaxRepeatBytes / 3.
    if (uint64_t(count) > kMaxRepeatBytes / s.size()) {
        ShowRuntimeError(r.engine, kOutOfMemory, false);
        return;
    }
    std::string out;  // the result's size, so no shared buffer
    out.reserve(s.size() * size_t(count));
    for (int64_t i = 0; i < count; ++i) out.append(s);
    result.SetString(RString(out));
}

// --- search and replace

// Non-overlapping occurrences of a non-empty `sub`, left to right.
size_t CountOf(std::string_view s, std::string_view sub) {
    size_t n = 0;
    // The search resumes after each match, so "aaaa" with "aa" counts 2. An empty sub would never
    // move forward, which is why every caller checks for it first.
    for (size_t at = s.find(sub); at != std::string_view::npos; at = s.find(sub, at + sub.size()))
        ++n;
    return n;
}

void string_replace(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const std::string_view s = args[0].text.view(), sub = args[1].text.view();
    // Only the first occurrence is replaced; an empty sub or no match returns the original text.
    const size_t at = sub.empty() ? std::string_view::npos : s.find(sub);
    if (at == std::string_view::npos) {
        result.SetString(args[0].text);
        return;
    }
    Scratch scratch;
    std::string& out = scratch.text();
    out.append(s.substr(0, at)).append(args[2].text.view()).append(s.substr(at + sub.size()));
    result.SetString(RString(out));
}

void string_replace_all(Runner& r, CInstance*, CInstance*, int, RValue& result,
                        const RValue* args) {
    const std::string_view s = args[0].text.view(), sub = args[1].text.view(),
                           with = args[2].text.view();
    const size_t n = sub.empty() ? 0 : CountOf(s, sub);
    if (n == 0) {
        result.SetString(args[0].text);
        return;
    }
    // A longer replacement multiplies the text: refuse what would not fit.
    if (with.size() > sub.size()) {
        const size_t extra = with.size() - sub.size();
        // The first test keeps extra * n from overflowing before the second test computes it.
        // Example: a 10-byte text with two "a" replaced by "xyz" gives extra 2 and a 14-byte
        // result.
        if (extra > kMaxRepeatBytes / n || s.size() + extra * n > kMaxRepeatBytes) {
            ShowRuntimeError(r.engine, kOutOfMemory, false);
            return;
        }
    }
    Scratch scratch;
    std::string& out = scratch.text();
    // Reserves the exact final size, so the appends below do not reallocate.
    out.reserve(s.size() - n * sub.size() + n * with.size());
    size_t from = 0;
    // `from` moves past each match, so the loop finds the same non-overlapping occurrences that
    // CountOf counted, and the reserved size is exact.
    for (size_t at = s.find(sub); at != std::string_view::npos; at = s.find(sub, from)) {
        out.append(s.substr(from, at - from)).append(with);
        from = at + sub.size();
    }
    out.append(s.substr(from));
    result.SetString(RString(out));
}

void string_count(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const std::string_view sub = args[0].text.view();
    // The sub comes first and the text second; an empty sub leaves result untouched.
    if (!sub.empty()) result.real = double(CountOf(args[1].text.view(), sub));
}

}  // namespace

void RegisterStringFunctions(FunctionRegistry& r) {
    r.Register("real", &real, 1);
    r.Register("string", &string, 1);
    r.Register("string_format", &string_format, 3);
    r.Register("chr", &chr, 1);
    r.Register("ord", &ord, 1);
    r.Register("string_length", &string_length, 1);
    r.Register("string_pos", &string_pos, 2);
    r.Register("string_copy", &string_copy, 3);
    r.Register("string_char_at", &string_char_at, 2);
    r.Register("string_delete", &string_delete, 3);
    r.Register("string_insert", &string_insert, 3);
    r.Register("string_lower", &string_lower, 1);
    r.Register("string_upper", &string_upper, 1);
    r.Register("string_repeat", &string_repeat, 2);
    r.Register("string_letters", &string_letters, 1);
    r.Register("string_digits", &string_digits, 1);
    r.Register("string_lettersdigits", &string_lettersdigits, 1);
    r.Register("string_replace", &string_replace, 3);
    r.Register("string_replace_all", &string_replace_all, 3);
    r.Register("string_count", &string_count, 2);
}

}  // namespace tb
