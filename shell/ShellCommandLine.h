#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Splits a parameter text into arguments the way a Windows program's C runtime does
// (CommandLineToArgvW and the current MSVC CRT): blanks and tabs separate, double quotes group,
// 2n backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1 give n
// backslashes and a literal quote, other backslashes are literal, and "" inside quotes is a
// literal quote. The program name rule for argv[0] does not apply: every word is a parameter.
// An empty or blank text gives no arguments.
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace shell
