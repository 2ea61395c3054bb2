#pragma once

// A readable, stable name for a table row that has no name of its own: the
// letters and digits of the texts that make the row, every other run of
// characters one underscore, and the row's place to keep rows with the same
// letters apart ("C_Kovra_fly_exe_0", "Empty_1").

#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>

namespace casename {

inline std::string CaseName(std::initializer_list<std::string_view> texts, size_t index) {
    constexpr size_t kLongest = 48;
    std::string name;
    for (std::string_view text : texts) {
        for (const char c : text) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name += c;
            } else if (!name.empty() && name.back() != '_') {
                name += '_';
            }
        }
        if (!name.empty() && name.back() != '_') name += '_';
    }
    if (name.size() > kLongest) name.resize(kLongest);
    while (!name.empty() && name.back() == '_') name.pop_back();
    return (name.empty() ? std::string("Empty") : name) + "_" + std::to_string(index);
}

}  // namespace casename
