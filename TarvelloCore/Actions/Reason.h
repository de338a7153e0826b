#pragma once
// Why something did not run or open, and whose words say it: what a program printed (its
// own wording and language, shown as printed in the fixed font) or a sentence of this
// program's own (in the user's language, in the text font).

#include <string>
#include <utility>

namespace tarvello {

struct Reason {
    std::string text;
    bool printed = false; // what a program printed; else a sentence of the program's own

    static Reason sentence(std::string text) { return {std::move(text), false}; }
    static Reason output(std::string text) { return {std::move(text), true}; }
    friend bool operator==(const Reason&, const Reason&) = default;
};

} // namespace tarvello
