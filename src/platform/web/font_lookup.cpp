// Font files by family and style in the browser: the Liberation families, which the page
// brings in its file system at the desktop's path (under node the host's own copies are
// there). Each stands for the families it has the metrics of; any other family takes the sans
// face, as fontconfig takes its default sans for a family it does not know.
#include <sys/stat.h>

#include <cctype>
#include <string>

#include "graphics/font_raster.h"

namespace tb {

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/liberation/";

bool Has(const std::string& lower, const char* part) {
    return lower.find(part) != std::string::npos;
}

}  // namespace

bool FindFontFile(std::string_view family, bool bold, bool italic, std::string& file, int& index) {
    std::string lower;
    for (char c : family) lower += char(std::tolower(static_cast<unsigned char>(c)));
    const char* face = "Sans";
    if (Has(lower, "courier") || Has(lower, "mono") || Has(lower, "consol"))
        face = "Mono";
    else if (Has(lower, "times") || (Has(lower, "serif") && !Has(lower, "sans")))
        face = "Serif";
    const char* style = bold && italic ? "BoldItalic"
                        : bold         ? "Bold"
                        : italic       ? "Italic"
                                       : "Regular";
    std::string path = std::string(kFontFolder) + "Liberation" + face + "-" + style + ".ttf";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    file = std::move(path);
    index = 0;
    return true;
}

}  // namespace tb
