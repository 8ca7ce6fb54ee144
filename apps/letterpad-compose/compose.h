#pragma once

// The headless composer: drives the app's composer as a user would, with
// files for the three input pages, and prints the letter.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace letterpad {

struct ComposeResult {
    int exitStatus = 2;
};

// Runs the whole front end with the given arguments (without the program
// name). The letter goes to `out`; messages and debug lines go to `err`.
// When `out` is a terminal, what goes there loses its control characters.
int runCompose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool outIsTerminal = false);

// The text without terminal control characters: C0 controls other than line
// feed and tab, DEL, and C1 controls (as UTF-8 or as bare bytes).
std::string withoutTerminalControls(std::string_view text);

}  // namespace letterpad
