#pragma once

// A program started as a child process: standard output on a pipe, standard
// error into a file, killed with the object unless it was finished.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace service_testing {

// A child process with standard output on a pipe and standard error in a file.
class Child {
  public:
    Child(std::vector<std::string> args, const std::filesystem::path& errFile) {
        // args[0] is the program.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            close(out_);
        }
    }

    // The first line of standard output, waiting for it at most `seconds`.
    std::string firstLine(int seconds) {
        std::string line;
        char c;
        pollfd pfd{out_, POLLIN, 0};
        while (poll(&pfd, 1, seconds * 1000) > 0 && read(out_, &c, 1) == 1) {
            if (c == '\n') {
                return line;
            }
            line.push_back(c);
        }
        return line;
    }

    pid_t pid() const { return pid_; }

    // Everything on standard output until it closes.
    std::string allOutput(int seconds) {
        std::string text;
        char chunk[4096];
        pollfd pfd{out_, POLLIN, 0};
        while (poll(&pfd, 1, seconds * 1000) > 0) {
            auto n = read(out_, chunk, sizeof(chunk));
            if (n <= 0) {
                break;
            }
            text.append(chunk, static_cast<std::size_t>(n));
        }
        return text;
    }

    // Exit status after `signal` (0: none sent), or -1.
    int finish(int signal = 0) {
        if (pid_ <= 0) {
            return -1;
        }
        if (signal != 0) {
            kill(pid_, signal);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace service_testing
