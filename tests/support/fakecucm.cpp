/*
 * Runs a fake CUCM for tests: a self-signed certificate is written to PEM files, and FakeCucm
 * serves HTTPS with it on a loopback port. Every POST goes through Handle. Handle records the
 * request, waits for the configured delay, may refuse it for bad credentials or a pending failure,
 * and otherwise builds a SOAP answer from the devices, nodes and registrations the test has set.
 * Setters, handlers and accessors share one mutex. The destructor wakes delayed handlers before
 * stopping the server and joining its thread.
 */
#include "tests/support/fakecucm.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace zentrana::test {

namespace {

constexpr const char* kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoapEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kCiscoNs = "http://schemas.cisco.com/ast/soap/";

// ---- certificate -------------------------------------------------------------------------

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

std::unique_ptr<X509, CertDeleter> SelfSigned(EVP_PKEY* key) {
    std::unique_ptr<X509, CertDeleter> cert(X509_new());
    Check(cert != nullptr, "new");
    // The version field counts from zero, so 2 means an X.509 v3 certificate, which is needed for
    // the extensions added below.
    X509_set_version(cert.get(), 2);
    // Shared by every call in the process, so each certificate made here gets a different serial
    // number.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Valid from one hour before now until 24 hours after now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // It is its own issuer, so marking it a CA lets the same certificate act as the trust anchor
    // it is verified against.
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    Check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "sign");
    return cert;
}

std::unique_ptr<FILE, FileCloser> OpenForWriting(const std::filesystem::path& file) {
    // Mode "w" truncates an existing file of the same name.
    std::unique_ptr<FILE, FileCloser> handle(std::fopen(file.c_str(), "w"));
    Check(handle != nullptr, "cannot write a PEM file");
    return handle;
}

// ---- answers -----------------------------------------------------------------------------

pugi::xml_node Typed(pugi::xml_node parent, const char* name, const char* type) {
    // Each element carries an xsi:type attribute, as SOAP encoding describes values, and the node
    // is returned so callers can add children.
    pugi::xml_node node = parent.append_child(name);
    node.append_attribute("xsi:type") = type;
    return node;
}

void TypedText(pugi::xml_node parent, const char* name, const char* type, const std::string& text) {
    Typed(parent, name, type).text() = text.c_str();
}

pugi::xml_node Array(pugi::xml_node parent, const char* name, const std::string& itemType,
                     std::size_t count) {
    pugi::xml_node node = parent.append_child(name);
    // The count comes from the caller and is not checked against the children added later. For
    // example, 2 devices in SqlAnswer give "ns1:ColumnValueType[6]".
    node.append_attribute("soapenc:arrayType") =
        ("ns1:" + itemType + "[" + std::to_string(count) + "]").c_str();
    node.append_attribute("xsi:type") = "soapenc:Array";
    node.append_attribute("xmlns:soapenc") = kSoapEncodingNs;
    return node;
}

// The SOAP body of a new answer document.
pugi::xml_node SoapBody(pugi::xml_document& document) {
    // Adds the XML declaration and an envelope that declares the soapenv, xsd and xsi prefixes. It
    // returns the Body, so callers append the operation or fault there.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node envelope = document.append_child("soapenv:Envelope");
    envelope.append_attribute("xmlns:soapenv") = kSoapEnvelopeNs;
    envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    return envelope.append_child("soapenv:Body");
}

pugi::xml_node Operation(pugi::xml_node body, const char* name) {
    pugi::xml_node operation = body.append_child(name);
    operation.append_attribute("soapenv:encodingStyle") = kSoapEncodingNs;
    operation.append_attribute("xmlns:ns1") = kCiscoNs;
    return operation;
}

std::string Serialize(const pugi::xml_document& document) {
    std::ostringstream out;
    // format_raw with an empty indent writes the document on one line, without added whitespace.
    document.save(out, "", pugi::format_raw);
    return out.str();
}

std::string SoapFault(const std::string& message) {
    pugi::xml_document document;
    // A fault has the same envelope as an answer, with the Fault element in place of an operation.
    pugi::xml_node fault = SoapBody(document).append_child("soapenv:Fault");
    fault.append_child("faultcode").text() = "soapenv:Server";
    fault.append_child("faultstring").text() = message.c_str();
    return Serialize(document);
}

void AppendColumn(pugi::xml_node list, const char* column, const std::string& value) {
    pugi::xml_node item = Typed(list, "item", "ns1:ColumnValueType");
    TypedText(item, "Name", "xsd:string", column);
    TypedText(item, "Value", "xsd:string", value);
}

void AppendCmDevice(pugi::xml_node list, const FakeRegistration& device) {
    pugi::xml_node item = Typed(list, "item", "ns1:CmDevice");
    TypedText(item, "Name", "xsd:string", device.name);
    TypedText(item, "IpAddress", "xsd:string", device.ipaddress);
    // Puts the registration status into the number, e.g. "1001-Registered", so each status gives a
    // distinguishable value.
    TypedText(item, "DirNumber", "xsd:string", "1001-" + device.status);
    TypedText(item, "Class", "ns1:DeviceClass", "Phone");
    TypedText(item, "Model", "xsd:unsignedInt", "30006");
    TypedText(item, "Product", "xsd:unsignedInt", "35");
    TypedText(item, "BoxProduct", "xsd:unsignedInt", "0");
    TypedText(item, "Httpd", "ns1:CmDevHttpd", "Yes");
    TypedText(item, "RegistrationAttempts", "xsd:unsignedInt", "0");
    TypedText(item, "IsCtiControllable", "xsd:boolean", "true");
    Typed(item, "LoginUserId", "xsd:string");
    TypedText(item, "Status", "ns1:CmDevRegStat", device.status);
    TypedText(item, "StatusReason", "xsd:unsignedInt", "0");
    TypedText(item, "PerfMonObject", "xsd:unsignedInt", "2");
    TypedText(item, "DChannel", "xsd:unsignedInt", "0");
    TypedText(item, "Description", "xsd:string", "Phone " + device.name);
    TypedText(item, "TimeStamp", "xsd:unsignedInt", "1190000000");
}

void AppendCmNode(pugi::xml_node list, const std::string& node,
                  const std::vector<FakeRegistration>& devices) {
    pugi::xml_node item = Typed(list, "item", "ns1:CmNode");
    // A node with no devices still gets an item, but with ReturnCode NotFound and an empty
    // CmDevices array.
    TypedText(item, "ReturnCode", "ns1:RisReturnCode", devices.empty() ? "NotFound" : "Ok");
    TypedText(item, "Name", "xsd:string", node);
    TypedText(item, "NoChange", "xsd:boolean", "false");
    pugi::xml_node cmDevices = Array(item, "CmDevices", "CmDevice", devices.size());
    for (const FakeRegistration& device : devices) {
        AppendCmDevice(cmDevices, device);
    }
}

std::vector<std::string> RequestedNames(const pugi::xml_document& request) {
    std::vector<std::string> names;
    // Matches SelectItems anywhere in the request and keeps the names in document order,
    // duplicates included. A request without them gives an empty list.
    for (const pugi::xpath_node& item : request.select_nodes("//SelectItems/item/Item")) {
        names.push_back(item.node().text().as_string());
    }
    return names;
}

std::string Base64(const std::string& text) {
    // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes, plus a terminating
    // NUL. For "ab:cd" (5 bytes) this reserves 4*((5+2)/3)+1 = 9, the call returns 8, and the
    // resize trims the NUL.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The operation element below soapenv:Body of a request, or an empty node.
pugi::xml_node RequestOperation(const pugi::xml_document& request) {
    // If the body does not parse or lacks the envelope, the node is null and its name is empty, so
    // callers match no operation.
    return request.child("soapenv:Envelope").child("soapenv:Body").first_child();
}

}  // namespace

TestCertificate MakeTestCertificate(const std::filesystem::path& dir, const std::string& name) {
    // A P-256 EC key. Its deleter frees it on every path, including when a later Check throws.
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key");
    const auto cert = SelfSigned(key.get());
    TestCertificate files{dir / (name + ".crt"), dir / (name + ".key")};
    // The temporary FILE handle closes at the end of this full expression, so each PEM file is
    // flushed and closed before the function returns.
    Check(PEM_write_X509(OpenForWriting(files.certFile).get(), cert.get()) == 1, "write cert");
    Check(PEM_write_PrivateKey(OpenForWriting(files.keyFile).get(), key.get(), nullptr, nullptr, 0,
                               nullptr, nullptr) == 1,
          "write key");
    return files;
}

FakeCucm::FakeCucm(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certFile.c_str(),
                                                   certificate.keyFile.c_str())) {
    if (!server_->is_valid()) {
        throw std::runtime_error("fake CUCM: the certificate cannot be used");
    }
    // Only POST is routed, and every path reaches Handle. The lambda uses this, so the server must
    // not outlive the object, which the destructor ensures by joining the listener.
    server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    });
    // Answers go out in several writes; without this each would wait for a delayed ACK.
    server_->set_tcp_nodelay(true);
    // Binding before listening makes the port known as soon as the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("fake CUCM: no free port on 127.0.0.1");
    }
    // listen_after_bind blocks in this thread until stop() is called from the destructor.
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that is running.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Sets stopped_ and notifies first, so handlers sleeping in Delay return at once instead of
// keeping the server busy while it stops. Then it stops the server and joins the thread.
FakeCucm::~FakeCucm() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    listener_.join();
}

void FakeCucm::SetDevices(std::vector<FakeDevice> devices) {
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
}

void FakeCucm::SetNodes(std::vector<std::string> nodes) {
    std::lock_guard lock(mutex_);
    nodes_ = std::move(nodes);
}

// Replaces all earlier registrations. Entries are grouped by device name, so one name registered
// to several nodes keeps every entry in the order given.
void FakeCucm::SetRegistrations(std::vector<FakeRegistration> registrations) {
    std::lock_guard lock(mutex_);
    registrations_.clear();
    for (FakeRegistration& registration : registrations) {
        registrations_[registration.name].push_back(std::move(registration));
    }
}

void FakeCucm::RequireCredentials(std::string user, std::string password) {
    std::lock_guard lock(mutex_);
    user_ = std::move(user);
    password_ = std::move(password);
}

// A positive count is used up one request at a time, zero refuses none, and a negative count is
// never decremented, so every request fails.
void FakeCucm::FailRequests(int count) {
    std::lock_guard lock(mutex_);
    failures_ = count;
}

void FakeCucm::SetSqlAnswer(std::string text) {
    std::lock_guard lock(mutex_);
    sqlAnswer_ = std::move(text);
}

void FakeCucm::SetSelectAnswer(std::string text) {
    std::lock_guard lock(mutex_);
    selectAnswer_ = std::move(text);
}

void FakeCucm::SetAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

// Returns a copy, so callers can inspect it while the server keeps adding requests.
std::vector<RecordedRequest> FakeCucm::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeCucm::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::chrono::nanoseconds FakeCucm::HandlingTime() const {
    std::lock_guard lock(mutex_);
    return handling_;
}

std::vector<std::vector<std::string>> FakeCucm::SelectedNames() const {
    std::vector<std::vector<std::string>> batches;
    // Works on the copy from Requests(), so the mutex is not held while each body is parsed again.
    // Bodies that do not parse, or that hold other operations, are skipped.
    for (const RecordedRequest& request : Requests()) {
        pugi::xml_document document;
        document.load_string(request.body.c_str());
        if (std::string(RequestOperation(document).name()) == "ns1:SelectCmDevice") {
            batches.push_back(RequestedNames(document));
        }
    }
    return batches;
}

std::string FakeCucm::SqlAnswer(const std::vector<FakeDevice>& devices) {
    pugi::xml_document document;
    pugi::xml_node operation = Operation(SoapBody(document), "ns1:ExecuteCCMSQLStatementResponse");
    pugi::xml_node values =
        Array(operation, "ExecuteCCMSQLStatementReturn", "ColumnValueType", 3 * devices.size());
    for (const FakeDevice& device : devices) {
        AppendColumn(values, "name", device.name);
        AppendColumn(values, "description", device.description);
        AppendColumn(values, "devicepool", device.devicepool);
    }
    return Serialize(document);
}

std::string FakeCucm::SelectAnswer(const std::vector<std::string>& nodes,
                                   const std::vector<FakeRegistration>& registered) {
    pugi::xml_document document;
    pugi::xml_node operation = Operation(SoapBody(document), "ns1:SelectCmDeviceResponse");
    pugi::xml_node result = Typed(operation, "SelectCmDeviceResult", "ns1:SelectCmDeviceResult");
    // Counts all registrations passed in, including those whose node is not in nodes and therefore
    // appear under no CmNode.
    TypedText(result, "TotalDevicesFound", "xsd:unsignedInt", std::to_string(registered.size()));
    pugi::xml_node cmNodes = Array(result, "CmNodes", "CmNode", nodes.size());
    // Each node gets a CmNode in the order given, with the registrations whose node field equals
    // its name.
    for (const std::string& node : nodes) {
        std::vector<FakeRegistration> onNode;
        for (const FakeRegistration& device : registered) {
            if (device.node == node) {
                onNode.push_back(device);
            }
        }
        AppendCmNode(cmNodes, node, onNode);
    }
    // The StateInfo markup is set as element text, so serialization escapes it and it arrives as a
    // string value.
    TypedText(operation, "StateInfo", "xsd:string",
              "<StateInfo><Node Name=\"" + nodes.front() +
                  "\" SubsystemStartTime=\"1190000000\" StateId=\"42\" TotalItemsFound=\"" +
                  std::to_string(registered.size()) + "\" TotalItemsReturned=\"" +
                  std::to_string(registered.size()) + "\"/></StateInfo>");
    return Serialize(document);
}

void FakeCucm::Handle(const httplib::Request& request, httplib::Response& response) {
    {
        std::lock_guard lock(mutex_);
        // Recorded before the delay and the refusal checks, so refused and delayed requests appear
        // in Requests() too.
        requests_.push_back({request.method, request.path, request.headers, request.body});
    }
    Delay();
    // Taken after Delay, so handling_ adds up only the time for the refusal check and the answer,
    // across all requests.
    const auto began = std::chrono::steady_clock::now();
    if (!Refuses(request, response)) {
        response.set_content(Answer(request.body), "text/xml; charset=utf-8");
    }
    std::lock_guard lock(mutex_);
    handling_ += std::chrono::steady_clock::now() - began;
}

bool FakeCucm::Refuses(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    // Credentials are checked before failures_, so a 401 does not use up a planned failure.
    if (!user_.empty() &&
        request.get_header_value("Authorization") != "Basic " + Base64(user_ + ":" + password_)) {
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"Cisco CCM Realtime Service\"");
        response.set_content("Unauthorized", "text/plain");
        return true;
    }
    if (failures_ == 0) {
        return false;
    }
    // With FailRequests(2), the first two accepted requests get 500 and the third is answered
    // normally.
    if (failures_ > 0) {
        --failures_;
    }
    response.status = 500;
    response.set_content(SoapFault("Service temporarily unavailable"), "text/xml; charset=utf-8");
    return true;
}

std::string FakeCucm::Answer(const std::string& body) {
    pugi::xml_document request;
    // Parse errors are ignored. An unparseable body gives an empty operation name and ends in the
    // unknown-operation fault.
    request.load_buffer(body.data(), body.size());
    const std::string operation = RequestOperation(request).name();
    // The lock is held while the answer is built, so setters called meanwhile affect only later
    // requests.
    std::lock_guard lock(mutex_);
    if (operation == "ns1:ExecuteCCMSQLStatement") {
        // A non-empty preset answer takes precedence over the one built from configured state.
        return sqlAnswer_.empty() ? SqlAnswer(devices_) : sqlAnswer_;
    }
    if (operation == "ns1:SelectCmDevice") {
        if (!selectAnswer_.empty()) {
            return selectAnswer_;
        }
        std::vector<FakeRegistration> registered;
        // Registrations are gathered in the order the names were requested. Unknown names add
        // nothing, and a name requested twice adds its entries twice.
        for (const std::string& name : RequestedNames(request)) {
            const auto found = registrations_.find(name);
            if (found != registrations_.end()) {
                registered.insert(registered.end(), found->second.begin(), found->second.end());
            }
        }
        return SelectAnswer(nodes_, registered);
    }
    return SoapFault("Unknown operation " + operation);
}

void FakeCucm::Delay() {
    std::unique_lock lock(mutex_);
    // The predicate returns at once if the fake is already being destroyed, and a zero delay does
    // not wait. wait_for releases the mutex while sleeping, so other handlers and setters are not
    // blocked.
    stopping_.wait_for(lock, delay_, [this] { return stopped_; });
}

}  // namespace zentrana::test
