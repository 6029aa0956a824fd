// External functions in the browser: no native library can be loaded into a page, so every
// library is missing and external_define fails as it does for a library that is not there.
#include "extensions/native_calls.h"

namespace tb {

std::unique_ptr<NativeLibrary> NativeLibrary::Open(const std::string&) {
    return nullptr;
}

NativeLibrary::~NativeLibrary() = default;

void* NativeLibrary::Function(const std::string&) const {
    return nullptr;
}

NativeCallGuard::NativeCallGuard() : size_(0) {}
NativeCallGuard::~NativeCallGuard() = default;

struct NativeFunction::Impl {};

NativeFunction::NativeFunction(void*, int, const bool*, bool) {}
NativeFunction::~NativeFunction() = default;

bool NativeFunction::Prepared() const {
    return false;
}

bool NativeFunction::Call(NativeCallGuard&, const NativeArgument*, double&, std::string&) const {
    return false;
}

}  // namespace tb
