// Scripts: scrambled text kept for compiling and script_get_text.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gamefile/stream.h"

namespace tb {

class CCode;

// Changes of any script's compiled code in this process: set, replaced, or gone with its
// script. A call that remembers the code it found uses it only while the count stands.
inline std::atomic<uint64_t> script_code_changes{1};
inline void CountScriptCodeChange() {
    script_code_changes.fetch_add(1, std::memory_order_relaxed);
}

class CScript {
  public:
    static constexpr int32_t kVersion = 400;
    // Shared with the editor, which scrambles script text with it.
    static constexpr int32_t kTextSeed = 27183;

    CScript() = default;
    CScript(const CScript&) = default;
    CScript& operator=(const CScript& o) {
        text = o.text;
        SetCode(o.code_);
        return *this;
    }
    ~CScript() { CountScriptCodeChange(); }

    // The inflated text block exactly as stored: still scrambled. Empty = no text.
    std::vector<uint8_t> text;

    // The compiled code, made by the prepare sequence; null before.
    CCode* Code() const { return code_.get(); }
    void SetCode(std::shared_ptr<CCode> code) {
        code_ = std::move(code);
        CountScriptCodeChange();
    }

    // The stored record; the compiled code is derived from it.
    bool operator==(const CScript& o) const { return text == o.text; }

    bool LoadFromStream(CStream& s);
    void WriteToStream(CStream& s) const;

    // Unscrambles a copy of the text block and reads its string; "" without a block. A block
    // too short for its string raises StreamError.
    std::string GetScriptText() const;
    // Writing direction: the string into a block, then scrambled.
    void SetScriptText(std::string_view plain);

  private:
    std::shared_ptr<CCode> code_;
};

}  // namespace tb
