/*
 * Splits a parameter text into words by skipping blanks and letting ReadArgument take one argument
 * at a time, with the shared position moving on.
 */
#include "shell/ShellCommandLine.h"

namespace shell {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one argument starting at a non-blank character; leaves `pos` after its end.
std::string ReadArgument(std::string_view text, size_t& pos) {
    std::string arg;
    bool inQuotes = false;
    while (pos < text.size()) {
        size_t slashes = 0;
        while (pos < text.size() && text[pos] == '\\') {
            ++slashes;
            ++pos;
        }
        if (pos < text.size() && text[pos] == '"') {
            // Before a quote each pair of backslashes becomes one: two give one and toggle
            // quoting, three give one and a literal quote.
            arg.append(slashes / 2, '\\');
            if (slashes % 2 == 1) {
                arg += '"';
                ++pos;
            } else if (inQuotes && pos + 1 < text.size() && text[pos + 1] == '"') {
                arg += '"';
                pos += 2;
            } else {
                inQuotes = !inQuotes;
                ++pos;
            }
            continue;
        }
        arg.append(slashes, '\\');
        // Inside quotes a blank is ordinary text, so an unclosed quote takes everything to the
        // end.
        if (pos >= text.size() || (!inQuotes && IsBlank(text[pos]))) {
            break;
        }
        arg += text[pos++];
    }
    return arg;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> args;
    size_t pos = 0;
    for (;;) {
        while (pos < text.size() && IsBlank(text[pos])) {
            ++pos;
        }
        if (pos >= text.size()) {
            return args;
        }
        // A pair of quotes alone still counts and adds an empty argument.
        args.push_back(ReadArgument(text, pos));
    }
}

}  // namespace shell
