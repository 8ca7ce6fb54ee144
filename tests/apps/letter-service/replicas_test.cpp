// Two letter-service replicas behind nginx (Debian's, started here on
// 127.0.0.1 with the shipped proxy settings): nginx terminates TLS, and
// killing one replica under a bounded load loses only the requests that
// replica had in flight; the other answers everything after.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "service_test_support.h"
#include "support/tls_fixture.h"

namespace {

constexpr int kClients = 4;
constexpr int kRequestsPerClient = 120;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One client: letters one after another over a keep-alive connection.
class Client {
  public:
    explicit Client(const std::filesystem::path& caFile) : curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
        headers_ = curl_slist_append(headers_, "Content-Type: application/json");
        headers_ = curl_slist_append(headers_, "Expect:");
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    }
    ~Client() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The HTTP status, or 0 when no reply came.
    long request(const std::string& url, const std::string* postBody) {
        body_.clear();
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        if (postBody) {
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, postBody->c_str());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
        } else {
            curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        }
        if (curl_easy_perform(curl_) != CURLE_OK) {
            return 0;
        }
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    const std::string& body() const { return body_; }

  private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string body_;
};

std::string nginxConfig(const std::filesystem::path& dir, int port, int replicaA, int replicaB,
                        const network_testing::TlsFixture& tls) {
    const std::string d = dir.string();
    return "daemon off;\nmaster_process on;\nworker_processes 1;\n"
           "error_log " +
           d + "/error.log warn;\npid " + d +
           "/nginx.pid;\n"
           "events { worker_connections 512; }\n"
           "http {\n  access_log off;\n"
           "  client_body_temp_path " +
           d + "/body;\n  proxy_temp_path " + d +
           "/proxy;\n"
           "  fastcgi_temp_path " +
           d + "/fastcgi;\n  uwsgi_temp_path " + d +
           "/uwsgi;\n"
           "  scgi_temp_path " +
           d +
           "/scgi;\n"
           "  upstream letter_service {\n"
           "    server 127.0.0.1:" +
           std::to_string(replicaA) +
           " max_fails=1 fail_timeout=30s;\n"
           "    server 127.0.0.1:" +
           std::to_string(replicaB) +
           " max_fails=1 fail_timeout=30s;\n"
           "  }\n"
           "  server {\n    listen 127.0.0.1:" +
           std::to_string(port) +
           " ssl;\n"
           "    ssl_certificate " +
           tls.certFile().string() +
           ";\n"
           "    ssl_certificate_key " +
           tls.keyFile().string() +
           ";\n"
           "    client_max_body_size 2m;\n    client_body_buffer_size 2m;\n"
           "    location / {\n      include " LETTERPAD_DEPLOY_DIR
           "/nginx/letter-service-proxy.conf;\n"
           "    }\n  }\n}\n";
}

TEST(Replicas, KillingOneBehindNginxLosesOnlyItsRequestsInFlight) {
    if (!std::filesystem::exists(NGINX_PATH)) {
        GTEST_SKIP() << "nginx is not installed (./dev setup installs it)";
    }
    network_testing::TlsFixture tls;
    ASSERT_TRUE(tls.ok());
    auto keyFile = tls.writeFile("attestation.key", service_testing::kKey);
    // nginx's workers may run as another user: let them through.
    std::filesystem::permissions(tls.directory(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_exec);
    auto startReplica = [&](const char* name) {
        return service_testing::Child(
            {LETTER_SERVICE_PATH, "--listen", "127.0.0.1:0", "--plain-http",
             "--attestation-key-file", keyFile.string(), "--rate-limit", "0", "--trusted-proxy",
             "127.0.0.1", "--threads", "2"},
            tls.directory() / (std::string(name) + ".log"));
    };
    auto portOf = [](service_testing::Child& replica) {
        auto line = replica.firstLine(30);
        EXPECT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
        return line.size() > 23 ? std::stoi(line.substr(23)) : 0;
    };
    auto replicaA = startReplica("a");
    auto replicaB = startReplica("b");
    int portA = portOf(replicaA);
    int portB = portOf(replicaB);
    ASSERT_GT(portA, 0);
    ASSERT_GT(portB, 0);

    int port = network_testing::unusedLoopbackPort();
    std::ofstream(tls.directory() / "nginx.conf")
        << nginxConfig(tls.directory(), port, portA, portB, tls);
    service_testing::Child nginx(
        {NGINX_PATH, "-p", tls.directory().string(), "-c",
         (tls.directory() / "nginx.conf").string(), "-e", (tls.directory() / "error.log").string()},
        tls.directory() / "nginx.out");
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    {
        Client probe(tls.caFile());
        long status = 0;
        for (int i = 0; i < 200 && status != 200; ++i) {
            status = probe.request(base + "/healthz", nullptr);
            if (status != 200) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ASSERT_EQ(status, 200) << "nginx did not come up";
        EXPECT_EQ(probe.body(), R"({"status":"ok"})");
    }

    std::atomic<int> done{0};
    std::mutex mutex;
    std::vector<long> before, after;  // statuses, by whether the kill had happened
    std::atomic<bool> killed{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            Client client(tls.caFile());
            for (int i = 0; i < kRequestsPerClient; ++i) {
                auto body = service_testing::letterBody();
                bool sentAfterKill = killed.load();
                long status = client.request(base + "/letter_request.php", &body);
                std::lock_guard lock(mutex);
                (sentAfterKill ? after : before).push_back(status);
                ++done;
            }
        });
    }
    while (done.load() < kClients * kRequestsPerClient / 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Requests count as "after" once the replica is gone for certain.
    EXPECT_EQ(replicaA.finish(SIGKILL), -1);
    killed = true;
    for (auto& client : clients) {
        client.join();
    }

    // Requests sent before the kill: every one answered, at most one per
    // client (the one it had in flight) failed, and then only with nginx's
    // 502 for the replica that vanished.
    int failedBefore = 0;
    for (long status : before) {
        EXPECT_TRUE(status == 200 || status == 502) << status;
        failedBefore += status != 200;
    }
    EXPECT_LE(failedBefore, kClients);
    // Requests sent after it: all answered by the other replica.
    ASSERT_FALSE(after.empty());
    for (long status : after) {
        EXPECT_EQ(status, 200);
    }
    EXPECT_EQ(before.size() + after.size(),
              static_cast<std::size_t>(kClients * kRequestsPerClient));

    if (HasFailure()) {
        std::ifstream log(tls.directory() / "error.log");
        std::cerr << std::string(std::istreambuf_iterator<char>(log), {});
    }
    kill(nginx.pid(), SIGQUIT);
    EXPECT_EQ(nginx.finish(), 0);
    EXPECT_EQ(replicaB.finish(SIGTERM), 0);
}

}  // namespace
