// Prints the charconv table of the wasm build, for the test that compares it with the native one.
#include <cstdio>

#include "charconv_table.h"

int main() {
    std::fputs(tb::test::CharconvTable().c_str(), stdout);
    return 0;
}
