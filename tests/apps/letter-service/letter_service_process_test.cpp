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
#include "child_process.h"
#include "support/tls_fixture.h"

namespace {

// The same key goes into the service's key file and mints the request's token, so the service
// accepts the token; the log checks at the end confirm that neither the key nor the token is
// written out.
const std::string kKey = "process-key-0123456789abcdefghij";

// Puts the service binary's path in front as the program name, so callers pass only flags; the
// second argument is where the child's standard error is collected.
service_testing::Child startService(std::vector<std::string> args,
                                    const std::filesystem::path& errFile) {
    args.insert(args.begin(), LETTER_SERVICE_PATH);
    return service_testing::Child(std::move(args), errFile);
}

// Reads a whole file as text; if the file cannot be opened, nothing is inserted and the result is
// empty.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One full run: start on a free port, read the port back, send a real HTTPS request, stop with
// SIGTERM, then check the exit status and the log.
TEST(LetterServiceProcess, AnswersOverHttpsAndStopsCleanly) {
    network_testing::TlsFixture tls;
    ASSERT_TRUE(tls.ok());
    // The key is written with a trailing newline, while the token is minted from the bare key, so
    // the request succeeds only if the service reads the key without that newline.
    auto keyFile = tls.writeFile("attestation.key", kKey + "\n");
    auto log = tls.directory() / "service.log";
    // Port 0 lets the operating system pick a free port; the port actually used is read back from
    // the service's first output line.
    auto service = startService({"--listen", "127.0.0.1:0", "--cert", tls.certFile(), "--key",
                                 tls.keyFile(), "--attestation-key-file", keyFile},
                                log);
    auto line = service.firstLine(30);
    ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
    // Whatever follows the prefix is the HOST:PORT the client connects to.
    auto endpoint = line.substr(std::string("listening on ").size());

    // The request is driven by a headless loop installed as the main loop; it is removed only
    // after the inner block has destroyed the client.
    platform::HeadlessRunLoop loop(platform::Clock::now());
    platform::setMainLoop(&loop);
    // Outer optional: whether the callback ran. Expected: the reply or an error. Inner optional:
    // whether the body held JSON, which the checks below require.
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
        // Runs the loop until the callback has stored a reply; if none arrives, the assertions
        // below fail.
        loop.runUntil([&] { return reply.has_value(); }, 60);
    }
    platform::setMainLoop(nullptr);

    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(reply->has_value()) << reply->error().localizedDescription;
    // The JSON reply carries the letter as a string under "response".
    auto letter = reply->value().value()["response"].get<std::string>();
    EXPECT_TRUE(letter.starts_with("Dear Crumb & Co Hiring Team,")) << letter;

    // SIGTERM must make the service drain and exit with status 0, rather than be killed by the
    // signal.
    EXPECT_EQ(service.finish(SIGTERM), 0);
    auto logText = contentsOf(log);
    EXPECT_NE(logText.find(" 127.0.0.1 POST /letter_request.php 200 "), std::string::npos)
        << logText;
    EXPECT_TRUE(logText.starts_with("letter-service: ")) << logText;
    // The request's line is written once its reply has gone, which may come
    // after the signal, and then the drain is the log's first line; the stop
    // is always the last line.
    EXPECT_NE(("\n" + logText).find("\nletter-service: draining after SIGTERM\n"),
              std::string::npos)
        << logText;
    EXPECT_TRUE(logText.ends_with("\nletter-service: stopped\n")) << logText;
    // Only the token's first 20 characters are searched for, so even part of a token in the log
    // fails the test.
    EXPECT_EQ(logText.find(token.substr(0, 20)), std::string::npos);
    EXPECT_EQ(logText.find(kKey), std::string::npos);
}

// Each case starts the service, which must exit on its own before listening. Status 2 marks a
// usage error, and status 1 marks a startup failure that is not about flag syntax.
TEST(LetterServiceProcess, AnswersHelpAndVersionAndRefusesBadFlagsBeforeListening) {
    network_testing::TlsFixture tls;
    const std::string cert = tls.certFile(), key = tls.keyFile();
    auto keyFile = tls.writeFile("attestation.key", kKey);
    auto shortKey = tls.writeFile("short.key", "tiny");
    // These are the flags every listening case needs. with() appends them, so each case differs
    // only in the point it tests.
    const std::vector<std::string> base = {"--cert", cert, "--key", key, "--attestation-key-file",
                                           keyFile};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), base.begin(), base.end());
        return args;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;  // the start of standard output
        std::string err;  // the start of standard error; a usage error adds the usage
    };
    // Cases that should fail on one point carry every other required flag, so the error reported
    // is the one the case is about.
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, "The letter endpoint of letterpad", ""},
        {"version", {"--version"}, 0, "letter-service 0.1.0\n", ""},
        {"no flags", {}, 2, "", "letter-service: --listen is required\n"},
        {"unknown flag", with({"--listen", "127.0.0.1:0", "--port", "1"}), 2, "",
         "letter-service: The following arguments were not expected: 1 --port\n"},
        {"bad port", with({"--listen", "127.0.0.1:99999"}), 2, "",
         "letter-service: --listen needs HOST:PORT with a port from 0 to 65535\n"},
        {"model without url", with({"--listen", "127.0.0.1:0", "--model", "m"}), 2, "",
         "letter-service: --model requires --openai-url\n"},
        {"bad model url", with({"--listen", "127.0.0.1:0", "--model", "m", "--openai-url", "x"}), 2,
         "", "letter-service: The chat server URL needs a scheme (http or https).\n"},
        {"bad trusted proxy", with({"--listen", "127.0.0.1:0", "--trusted-proxy", "proxy.lan"}), 2,
         "", "letter-service: --trusted-proxy needs an IP address, not proxy.lan\n"},
        {"queue wait beyond the model's budget",
         with({"--listen", "127.0.0.1:0", "--openai-url", "http://127.0.0.1:1", "--model", "m",
               "--queue-wait", "60"}),
         2, "",
         "letter-service: --queue-wait and --model-timeout together must stay within 330 "
         "seconds\n"},
        {"no certificate",
         {"--listen", "127.0.0.1:0", "--attestation-key-file", keyFile},
         2,
         "",
         "letter-service: --cert and --key are required (or --plain-http)\n"},
        {"short key",
         {"--listen", "127.0.0.1:0", "--cert", cert, "--key", key, "--attestation-key-file",
          shortKey},
         2,
         "",
         "letter-service: The attestation key file " + shortKey.string() +
             " holds fewer than 16 bytes.\n"},
        {"unusable certificate",
         {"--listen", "127.0.0.1:0", "--cert", keyFile, "--key", key, "--attestation-key-file",
          keyFile},
         1,
         "",
         "letter-service: the certificate or key cannot be loaded (" + keyFile.string() + ", " +
             key + ")\n"},
        {"plain HTTP off loopback",
         {"--listen", "0.0.0.0:0", "--plain-http", "--attestation-key-file", keyFile},
         1,
         "",
         "letter-service: plain HTTP listens on a loopback address only, not 0.0.0.0:0\n"},
    };
    // All cases write to the same err.txt, so each case's standard error is read right after its
    // own child finishes.
    for (const auto& c : cases) {
        auto err = tls.directory() / "err.txt";
        auto child = startService(c.args, err);
        auto out = child.allOutput(30);
        EXPECT_EQ(child.finish(), c.status) << c.name;
        EXPECT_TRUE(out.starts_with(c.out)) << c.name << ": " << out;
        auto errText = contentsOf(err);
        EXPECT_TRUE(errText.starts_with(c.err)) << c.name << ": " << errText;
        // A usage error adds the usage text after its message. The short-key case exits with 2 but
        // is checked without the usage text.
        if (c.status == 2 && c.name != std::string("short key")) {
            EXPECT_NE(errText.find("\nUsage: letter-service [OPTIONS]\n"), std::string::npos)
                << c.name << ": " << errText;
        }
        // For help and version, standard error must be completely empty, not merely start with the
        // empty string.
        if (c.err.empty()) {
            EXPECT_EQ(errText, "") << c.name;
        }
    }
}

}  // namespace
