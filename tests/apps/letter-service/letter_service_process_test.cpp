// The letter-service program itself: flags, the "listening on" line, a real
// request through the curl client, a clean stop on SIGTERM and a log without
// tokens.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <letterpad/platform/headless_run_loop.h>
#include <letterpad/platform/host/attestation_token.h>
#include <letterpad/platform/host/curl_http_client.h>
#include "support/tls_fixture.h"

extern char** environ;

namespace {

const std::string kKey = "process-key-0123456789abcdefghij";

// A child process with standard output on a pipe and standard error in a file.
class Child {
  public:
    Child(std::vector<std::string> args, const std::filesystem::path& errFile) {
        args.insert(args.begin(), LETTER_SERVICE_PATH);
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

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LetterServiceProcess, AnswersOverHttpsAndStopsCleanly) {
    network_testing::TlsFixture tls;
    ASSERT_TRUE(tls.ok());
    auto keyFile = tls.writeFile("attestation.key", kKey + "\n");
    auto log = tls.directory() / "service.log";
    Child service({"--listen", "127.0.0.1:0", "--cert", tls.certFile(), "--key", tls.keyFile(),
                   "--attestation-key-file", keyFile},
                  log);
    auto line = service.firstLine(30);
    ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
    auto endpoint = line.substr(std::string("listening on ").size());

    platform::HeadlessRunLoop loop(platform::Clock::now());
    platform::setMainLoop(&loop);
    std::optional<std::expected<std::optional<nlohmann::json>, platform::Error>> reply;
    auto token = platform::attestation::mint(kKey, platform::Clock::now()).value();
    {
        platform::CurlHttpClient client({tls.caFile()});
        client
            .request("https://" + endpoint + "/letter_request.php", "POST",
                     {{"input",
                       "CV: Ines Lobo\nPastry chef with 6 years of experience.\nJob "
                       "Description: Baker at Crumb & Co\nEarly shifts, sourdough and "
                       "viennoiserie.\nComments: "},
                      {"max_tokens", 750},
                      {"appCheckToken", token}},
                     {{"Content-Type", "application/json"}})
            ->responseJSON([&](const auto& result) { reply = result; });
        loop.runUntil([&] { return reply.has_value(); }, 60);
    }
    platform::setMainLoop(nullptr);

    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(reply->has_value()) << reply->error().localizedDescription;
    auto letter = reply->value().value()["response"].get<std::string>();
    EXPECT_TRUE(letter.starts_with("Dear Crumb & Co Hiring Team,")) << letter;

    EXPECT_EQ(service.finish(SIGTERM), 0);
    auto logText = contentsOf(log);
    EXPECT_NE(logText.find("letter-service: POST /letter_request.php 200"), std::string::npos)
        << logText;
    EXPECT_EQ(logText.find(token.substr(0, 20)), std::string::npos);
    EXPECT_EQ(logText.find(kKey), std::string::npos);
}

TEST(LetterServiceProcess, RefusesBadFlagsAndKeysBeforeListening) {
    network_testing::TlsFixture tls;
    const std::string cert = tls.certFile(), key = tls.keyFile();
    auto keyFile = tls.writeFile("attestation.key", kKey);
    auto shortKey = tls.writeFile("short.key", "tiny");
    const std::string usage =
        "usage: letter-service --listen HOST:PORT --cert FILE --key FILE "
        "--attestation-key-file FILE [--openai-url URL --model NAME]\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"no flags", {}, 2, "letter-service: --listen is required\n" + usage},
        {"unknown flag", {"--port", "1"}, 2, "letter-service: unknown argument --port\n" + usage},
        {"bad port",
         {"--listen", "127.0.0.1:99999", "--cert", cert, "--key", key, "--attestation-key-file",
          keyFile},
         2,
         "letter-service: --listen needs HOST:PORT with a port from 0 to 65535\n" + usage},
        {"model without url",
         {"--listen", "127.0.0.1:0", "--cert", cert, "--key", key, "--attestation-key-file",
          keyFile, "--model", "m"},
         2,
         "letter-service: --openai-url and --model go together\n" + usage},
        {"short key",
         {"--listen", "127.0.0.1:0", "--cert", cert, "--key", key, "--attestation-key-file",
          shortKey},
         2,
         "letter-service: The attestation key file " + shortKey.string() +
             " holds fewer than 16 bytes.\n"},
        {"unusable certificate",
         {"--listen", "127.0.0.1:0", "--cert", keyFile, "--key", key, "--attestation-key-file",
          keyFile},
         1,
         "letter-service: the certificate or key cannot be loaded (" + keyFile.string() + ", " +
             key + ")\n"},
    };
    for (const auto& c : cases) {
        auto err = tls.directory() / "err.txt";
        Child child(c.args, err);
        EXPECT_EQ(child.firstLine(30), "") << c.name;
        EXPECT_EQ(child.finish(), c.status) << c.name;
        EXPECT_EQ(contentsOf(err), c.err) << c.name;
    }
}

}  // namespace
