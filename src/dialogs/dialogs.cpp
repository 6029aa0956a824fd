/*
 * Connects the dialog state's high-score callbacks to the registry and produces the headless
 * "[message]" line. It sends that line either to the state's own printer or to standard output.
 */
#include "dialogs/dialogs.h"

#include <cstdio>

#include "system/registry.h"

namespace tb {

void ConnectScoreTables(DialogState& d, Registry& registry) {
    // The tables live in the registry store, one value per rank; the runner owns both.
    d.scores.read = [&registry](int32_t game_id, int rank) -> std::optional<std::string> {
        return registry.ReadString(ScoreKey(game_id), RankValueName(rank));
    };
    d.scores.write = [&registry](int32_t game_id, int rank, const std::string& value) {
        registry.WriteString(ScoreKey(game_id), RankValueName(rank), value);
    };
}

std::string HeadlessMessageLine(std::string_view text) {
    std::string line = "[message] ";
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            line += "\\n";
            // A CR LF pair is one break, and so is a lone CR or a lone LF. For example, "a\r\nb"
            // and "a\nb" both give "[message] a\nb" with a literal backslash-n.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    return line;
}

void WriteHeadlessMessage(std::string_view text) {
    std::fprintf(stdout, "%s\n", HeadlessMessageLine(text).c_str());
    // The flush puts each line out at once, even when standard output is a buffered pipe.
    std::fflush(stdout);
}

void PrintDialogLine(DialogState& d, std::string_view text) {
    // The same line is built in both cases; a set printer only changes where it goes.
    if (d.print)
        d.print(HeadlessMessageLine(text));
    else
        WriteHeadlessMessage(text);
}

}  // namespace tb
