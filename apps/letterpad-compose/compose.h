#pragma once

// The headless composer: drives the app's composer as a user would, with
// files for the three input pages, and prints the letter.

#include <iosfwd>
#include <string>
#include <vector>

namespace letterpad {

struct ComposeResult {
    int exitStatus = 2;
};

// Runs the whole front end with the given arguments (without the program
// name). The letter goes to `out`; messages and debug lines go to `err`.
int runCompose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace letterpad
