// The program's command line, run as a person runs it: with no display at
// all, --help and --version still answer; usage errors give status 2 and
// the usage text.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The result of one run. status stays -1 when the pipe cannot be opened or the process did not
// exit normally.
struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error, in order
};

// Runs letterpad with no display of any kind.
ProgramRun runWithoutDisplay(const std::string& arguments) {
    // env -u takes the three display variables out of the child's environment. The binary path is
    // single-quoted, but the arguments go to the shell as written, so each case's text is split on
    // spaces. 2>&1 merges standard error into the pipe, in order.
    const std::string command =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") + LETTERPAD_BINARY +
        "' " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return run;
    }
    std::array<char, 4096> buffer{};
    // fread returns 0 at the end of the output or on an error, which ends the loop. Each chunk of
    // up to 4096 bytes is appended with its real length n.
    while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.output.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    // pclose gives a wait status. WEXITSTATUS is read only for a normal exit, so a run ended by a
    // signal reports -1 and fails every case.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct CommandLineCase {
    const char* name;
    const char* arguments;
    int status;
    std::vector<std::string> says;  // pieces of the output, in any order
};

// Names the case by its arguments in gtest's failure messages.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.arguments;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, AnswersWithoutADisplay) {
    const ProgramRun run = runWithoutDisplay(GetParam().arguments);
    EXPECT_EQ(run.status, GetParam().status) << run.output;
    for (const auto& piece : GetParam().says) {
        // Each piece is searched for on its own, so the order of the output does not matter but
        // every piece must appear. The whole output is printed on a failure.
        EXPECT_NE(run.output.find(piece), std::string::npos) << piece << " in\n" << run.output;
    }
}

// The usage header and one option line, expected both from help and after each usage error.
const std::string kUsage = "Usage: ";
const std::string kOptions = "--screenshot <FILE.png>";

// The last lambda makes each case's name the test's suffix, so the names must be unique and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(
        CommandLineCase{"Help", "--help", 0, {kUsage, kOptions, "--tour", "--comments <FILE>"}},
        CommandLineCase{"ShortHelp", "-h", 0, {kUsage, kOptions}},
        CommandLineCase{"Version", "--version", 0, {"letterpad 0.1.0\n"}},
        CommandLineCase{
            "UnknownOption", "--bogus", 2, {"letterpad: Unknown option 'bogus'.", kUsage}},
        CommandLineCase{
            "MissingValue", "--screenshot", 2, {"Missing value after '--screenshot'.", kUsage}},
        CommandLineCase{
            "PageWithoutScreenshot", "--page 1", 2, {"--page goes with --screenshot", kUsage}},
        CommandLineCase{"PageOutOfRange",
                        "--screenshot x.png --page 9",
                        2,
                        {"--page takes 0 to 3, got \"9\"", kUsage}},
        CommandLineCase{
            "Positional", "letter.txt", 2, {"unexpected argument \"letter.txt\"", kUsage}},
        CommandLineCase{"UnreadableCv",
                        "--screenshot x.png --cv /nonexistent",
                        2,
                        {"letterpad: \"/nonexistent\" does not exist."}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
