/*
 * Runs the headless composer on the arguments after the program name and exits with its status.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "compose.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // When standard output is a terminal, runCompose strips control characters from what it
    // prints.
    return letterpad::runCompose(args, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
}
