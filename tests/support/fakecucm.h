#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zentrana::test {

// PEM files of a self-signed certificate for 127.0.0.1 and localhost and of its private key.
struct TestCertificate {
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
};

// Makes a fresh key and certificate, written into dir as <name>.crt and <name>.key.
TestCertificate MakeTestCertificate(const std::filesystem::path& dir, const std::string& name);

// A phone as CUCM's database lists it.
struct FakeDevice {
    std::string name;
    std::string description;
    std::string devicepool;
};

// A device registered to one node of the cluster, as RisPort reports it.
struct FakeRegistration {
    std::string name;
    std::string ipaddress;
    std::string node;
    std::string status = "Registered";
};

struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;

    // The first value of the header, or "".
    std::string Header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// A CUCM server on a free loopback port, speaking HTTPS with the given certificate. It answers
// the RisPort operations ExecuteCCMSQLStatement (with the configured devices) and SelectCmDevice
// (with the registrations among the requested names, grouped by node), and records every
// request.
class FakeCucm {
  public:
    explicit FakeCucm(const TestCertificate& certificate);
    ~FakeCucm();
    FakeCucm(const FakeCucm&) = delete;
    FakeCucm& operator=(const FakeCucm&) = delete;

    int port() const { return port_; }

    void SetDevices(std::vector<FakeDevice> devices);
    // The nodes of the cluster (each answers in the order given, also without devices) and the
    // devices registered to them.
    void SetNodes(std::vector<std::string> nodes);
    void SetRegistrations(std::vector<FakeRegistration> registrations);
    // Requests without exactly these credentials are refused with 401.
    void RequireCredentials(std::string user, std::string password);
    // The next count requests are refused with HTTP 500 and a SOAP fault; -1 refuses all.
    void FailRequests(int count);
    // Answers ExecuteCCMSQLStatement or SelectCmDevice with this text instead.
    void SetSqlAnswer(std::string text);
    void SetSelectAnswer(std::string text);
    // Every answer waits this long first (cut short when the fake is destroyed).
    void SetAnswerDelay(std::chrono::milliseconds delay);

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    // Time spent building answers, not counting the configured delay.
    std::chrono::nanoseconds HandlingTime() const;
    // The device names of each SelectCmDevice request received, in order.
    std::vector<std::vector<std::string>> SelectedNames() const;

    // Realistic answers, also for tests that feed them to a parser directly.
    static std::string SqlAnswer(const std::vector<FakeDevice>& devices);
    static std::string SelectAnswer(const std::vector<std::string>& nodes,
                                    const std::vector<FakeRegistration>& registered);

  private:
    void Handle(const httplib::Request& request, httplib::Response& response);
    bool Refuses(const httplib::Request& request, httplib::Response& response);
    std::string Answer(const std::string& body);
    void Delay();

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread listener_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::vector<FakeDevice> devices_;
    std::vector<std::string> nodes_{"cucm-node-1"};
    std::unordered_map<std::string, std::vector<FakeRegistration>> registrations_;  // by name
    std::string user_;
    std::string password_;
    int failures_ = 0;
    std::string sqlAnswer_;
    std::string selectAnswer_;
    std::chrono::milliseconds delay_{0};
    std::vector<RecordedRequest> requests_;
    std::chrono::nanoseconds handling_{0};
};

}  // namespace zentrana::test
