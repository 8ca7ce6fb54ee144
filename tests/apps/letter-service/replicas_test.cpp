// Two letter-service replicas behind nginx (Debian's, started here on
// 127.0.0.1 with the shipped site and proxy settings): nginx terminates TLS;
// killing one replica under a bounded load loses only the requests that
// replica had in flight, stopping one with SIGTERM loses none, and what nginx
// refuses itself is answered in the service's JSON.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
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
    std::string contentType() const {
        const char* type = nullptr;
        curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &type);
        return type ? type : "";
    }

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
           "    include letter-service-site.conf;\n"
           "  }\n}\n";
}

// Two replicas and nginx in front of them with the shipped site and proxy
// settings, copied next to its configuration as a deployment has them.
class Deployment {
  public:
    Deployment() {
        if (!tls_.ok()) {
            return;
        }
        auto keyFile = tls_.writeFile("attestation.key", service_testing::kKey);
        // nginx's workers may run as another user: let them through.
        std::filesystem::permissions(tls_.directory(), std::filesystem::perms::owner_all |
                                                           std::filesystem::perms::group_exec |
                                                           std::filesystem::perms::others_exec);
        for (const char* file : {"letter-service-site.conf", "letter-service-proxy.conf"}) {
            std::filesystem::copy_file(std::filesystem::path(LETTERPAD_DEPLOY_DIR) / "nginx" / file,
                                       tls_.directory() / file);
        }
        auto startReplica = [&](const char* name) {
            return std::make_unique<service_testing::Child>(
                std::vector<std::string>{LETTER_SERVICE_PATH, "--listen", "127.0.0.1:0",
                                         "--plain-http", "--attestation-key-file", keyFile.string(),
                                         "--rate-limit", "0", "--trusted-proxy", "127.0.0.1",
                                         "--threads", "2"},
                tls_.directory() / (std::string(name) + ".log"));
        };
        auto portOf = [](service_testing::Child& replica) {
            auto line = replica.firstLine(30);
            EXPECT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
            return line.size() > 23 ? std::stoi(line.substr(23)) : 0;
        };
        a_ = startReplica("a");
        b_ = startReplica("b");
        int portA = portOf(*a_);
        int portB = portOf(*b_);
        if (portA == 0 || portB == 0) {
            return;
        }
        int port = network_testing::unusedLoopbackPort();
        std::ofstream(tls_.directory() / "nginx.conf")
            << nginxConfig(tls_.directory(), port, portA, portB, tls_);
        nginx_ = std::make_unique<service_testing::Child>(
            std::vector<std::string>{NGINX_PATH, "-p", tls_.directory().string(), "-c",
                                     (tls_.directory() / "nginx.conf").string(), "-e",
                                     (tls_.directory() / "error.log").string()},
            tls_.directory() / "nginx.out");
        base_ = "https://127.0.0.1:" + std::to_string(port);
        Client probe(tls_.caFile());
        for (int i = 0; i < 200; ++i) {
            if (probe.request(base_ + "/healthz", nullptr) == 200) {
                up_ = probe.body() == R"({"status":"ok"})";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Deployment() {
        if (nginx_) {
            kill(nginx_->pid(), SIGQUIT);
            EXPECT_EQ(nginx_->finish(), 0);
        }
    }
    Deployment(const Deployment&) = delete;
    Deployment& operator=(const Deployment&) = delete;

    bool up() const { return up_; }
    const std::string& base() const { return base_; }
    const network_testing::TlsFixture& tls() const { return tls_; }
    service_testing::Child& replicaA() { return *a_; }
    service_testing::Child& replicaB() { return *b_; }
    std::string errorLog() const {
        std::ifstream log(tls_.directory() / "error.log");
        return std::string(std::istreambuf_iterator<char>(log), {});
    }

  private:
    network_testing::TlsFixture tls_;
    std::unique_ptr<service_testing::Child> a_, b_, nginx_;
    std::string base_;
    bool up_ = false;
};

// Letters from a few keep-alive clients while `disrupt` runs once a third of
// them are done; statuses by whether they were sent after it.
struct Statuses {
    std::vector<long> before, after;
};
Statuses lettersAround(Deployment& deployment, const std::function<void()>& disrupt) {
    std::atomic<int> done{0};
    std::mutex mutex;
    Statuses statuses;
    std::atomic<bool> disrupted{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            Client client(deployment.tls().caFile());
            for (int i = 0; i < kRequestsPerClient; ++i) {
                auto body = service_testing::letterBody();
                bool sentAfter = disrupted.load();
                long status = client.request(deployment.base() + "/letter_request.php", &body);
                std::lock_guard lock(mutex);
                (sentAfter ? statuses.after : statuses.before).push_back(status);
                ++done;
            }
        });
    }
    while (done.load() < kClients * kRequestsPerClient / 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    disrupt();
    disrupted = true;
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(statuses.before.size() + statuses.after.size(),
              static_cast<std::size_t>(kClients * kRequestsPerClient));
    return statuses;
}

TEST(Replicas, KillingOneBehindNginxLosesOnlyItsRequestsInFlight) {
    if (!std::filesystem::exists(NGINX_PATH)) {
        GTEST_SKIP() << "nginx is not installed (./dev setup installs it)";
    }
    Deployment deployment;
    ASSERT_TRUE(deployment.up()) << deployment.errorLog();
    // Requests count as "after" once the replica is gone for certain.
    auto statuses =
        lettersAround(deployment, [&] { EXPECT_EQ(deployment.replicaA().finish(SIGKILL), -1); });

    // Requests sent before the kill: every one answered, at most one per
    // client (the one it had in flight) failed, and then only with nginx's
    // 502 for the replica that vanished, in JSON.
    int failedBefore = 0;
    for (long status : statuses.before) {
        EXPECT_TRUE(status == 200 || status == 502) << status;
        failedBefore += status != 200;
    }
    EXPECT_LE(failedBefore, kClients);
    // Requests sent after it: all answered by the other replica.
    ASSERT_FALSE(statuses.after.empty());
    for (long status : statuses.after) {
        EXPECT_EQ(status, 200);
    }
    if (HasFailure()) {
        std::cerr << deployment.errorLog();
    }
    EXPECT_EQ(deployment.replicaB().finish(SIGTERM), 0);
}

// A restart (SIGTERM, as systemd stops a unit) under load: the replica
// answers what it has, refuses new connections, and nginx sends those to the
// other one, so no letter is lost.
TEST(Replicas, StoppingOneBehindNginxLosesNothing) {
    if (!std::filesystem::exists(NGINX_PATH)) {
        GTEST_SKIP() << "nginx is not installed (./dev setup installs it)";
    }
    Deployment deployment;
    ASSERT_TRUE(deployment.up()) << deployment.errorLog();
    int exitStatus = -1;
    std::thread stop;
    auto statuses = lettersAround(deployment, [&] {
        stop = std::thread([&] { exitStatus = deployment.replicaA().finish(SIGTERM); });
    });
    stop.join();
    EXPECT_EQ(exitStatus, 0);
    for (const auto* list : {&statuses.before, &statuses.after}) {
        for (long status : *list) {
            EXPECT_EQ(status, 200);
        }
    }
    if (HasFailure()) {
        std::cerr << deployment.errorLog();
    }
    EXPECT_EQ(deployment.replicaB().finish(SIGTERM), 0);
}

// What nginx refuses itself comes as the service's JSON, not an HTML page.
TEST(Replicas, NginxRefusesAnOversizedBodyWithTheServicesJson) {
    if (!std::filesystem::exists(NGINX_PATH)) {
        GTEST_SKIP() << "nginx is not installed (./dev setup installs it)";
    }
    Deployment deployment;
    ASSERT_TRUE(deployment.up()) << deployment.errorLog();
    Client client(deployment.tls().caFile());
    const std::string body(2 * 1024 * 1024, 'x');
    EXPECT_EQ(client.request(deployment.base() + "/letter_request.php", &body), 413);
    EXPECT_EQ(client.body(), R"({"error":"The request body is larger than 1 MiB."})");
    EXPECT_EQ(client.contentType(), "application/json");
    EXPECT_EQ(client.request(deployment.base() + "/metrics", nullptr), 404);
    EXPECT_EQ(client.body(), R"({"error":"Not found."})");
}

}  // namespace
