/*
 * Sends SOAP POSTs over HTTPS with libcurl for one discovery pass. TSoapClient's constructor
 * builds one Handles, which holds a multi handle, an easy handle, the header list and the reply
 * buffers, and it sets every option that stays the same between requests. Post then sets the URL,
 * credentials and body, and Handles::Perform drives the transfer on the multi handle, checking the
 * pass control's stop request between network events. The same handles serve each Post, so
 * connections and cookies carry over from one request to the next, and the per-request buffers are
 * cleared first. Certificate failures are logged once per server endpoint for the life of the
 * client.
 */
#include "service/axl/soapclient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

#include "service/axl/soapenvelopes.h"
#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

// How long a running request goes without a look at the stop request.
constexpr int kStopPollMs = 50;

// curl_global_init must run once per process, before any handle is made; call_once keeps that true
// when clients are built on several threads.
void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Write callback: it appends each chunk of the body to the string given as write data. Returning
// fewer bytes than it was given would make libcurl fail the transfer.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Keeps the status line ("HTTP/1.1 500 Internal Server Error"): it is the error text of a
// refused request. No other header is kept.
std::size_t KeepStatusLine(char* data, std::size_t size, std::size_t count, void* target) {
    // The header callback receives one header line per call, with its CR LF.
    const std::string_view line(data, size * count);
    // A later status line, such as one after a redirect, replaces an earlier one, so the last one
    // is kept.
    if (line.starts_with("HTTP/")) {
        std::string& status = *static_cast<std::string*>(target);
        status.assign(line);
        // Trims the line ending, so "HTTP/1.1 500 Internal Server Error" is kept without its
        // trailing CR and LF.
        while (!status.empty() && (status.back() == '\r' || status.back() == '\n')) {
            status.pop_back();
        }
    }
    return size * count;
}

// Both codes mean the server's certificate could not be checked: either the peer failed
// verification or the CA file could not be read.
bool IsCertificateFailure(CURLcode code) {
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE;
}

std::string Endpoint(const TCiscoCMRec& server) {
    return server.ipaddress + ":" + std::to_string(server.axlport);
}

}  // namespace

struct TSoapClient::Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string response;
    std::string statusLine;
    // libcurl fills this with a detailed message when a transfer fails; Post empties it before
    // each request.
    char errorText[CURL_ERROR_SIZE] = {};

    Handles() {
        EnsureCurlInitialised();
        multi = curl_multi_init();
        easy = curl_easy_init();
        // If either handle cannot be made, the one that was made is freed here, because a
        // constructor that throws never reaches the destructor.
        if (multi == nullptr || easy == nullptr) {
            Release();
            throw std::runtime_error("Unable to create the HTTP client");
        }
    }
    ~Handles() { Release(); }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    void Release() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
        // curl_slist_free_all accepts a null list, so this also holds when no header was added.
        curl_slist_free_all(headers);
    }

    // Runs the prepared request on the multi handle, looking at the stop request between
    // network events.
    CURLcode Perform(const TAXLPassControl& control);
};

namespace {

void AddHeader(curl_slist*& headers, const std::string& header) {
    curl_slist* extended = curl_slist_append(headers, header.c_str());
    // On failure the old list stays in headers, so Release can still free it; assigning the null
    // result would lose it.
    if (extended == nullptr) {
        throw std::runtime_error("Unable to create the HTTP request headers");
    }
    headers = extended;
}

void AddSoapHeaders(curl_slist*& headers) {
    AddHeader(headers, "Accept: text/xml");
    AddHeader(headers, "Content-Type: txt/xml; charset=ISO-8859-1");
    AddHeader(headers, "SOAPACTION: " + std::string(kSelectCmDeviceAction));
    AddHeader(headers, "Expect:");  // the body goes at once; no 100-continue round trip
}

void ApplyTlsOptions(CURL* easy, const AXLTlsOptions& tls) {
    // With verification on, VERIFYHOST 2 also requires the certificate to match the host name;
    // with it off, both checks are skipped.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, tls.verifyCert ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, tls.verifyCert ? 2L : 0L);
    // A CA file is set only when it will be used; otherwise the default trust store applies.
    if (tls.verifyCert && !tls.caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, tls.caFile.c_str());
    }
}

// The URL is put together from its parts, so that an address cannot change the path or the
// scheme of the request.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// An IPv6 address stands in brackets in a URL.
std::string UrlHost(const std::string& address) {
    in6_addr ignored{};
    return ::inet_pton(AF_INET6, address.c_str(), &ignored) == 1 ? "[" + address + "]" : address;
}

UrlHandle BuildUrl(const TCiscoCMRec& server, std::string& error) {
    UrlHandle url(curl_url());
    if (!url) {
        error = "Unable to create the request URL";
        return nullptr;
    }
    const std::string port = std::to_string(server.axlport);
    const std::string path(kRisPortPath);
    // Each part is set on its own. The first part that libcurl refuses ends the build with that
    // part's error text in error, and Post then returns the reply without sending it.
    for (const auto& [part, value] :
         {std::pair{CURLUPART_SCHEME, std::string("https")},
          std::pair{CURLUPART_HOST, UrlHost(server.ipaddress)}, std::pair{CURLUPART_PORT, port},
          std::pair{CURLUPART_PATH, path}}) {
        const CURLUcode code = curl_url_set(url.get(), part, value.c_str(), 0);
        if (code != CURLUE_OK) {
            error = "Invalid address " + Endpoint(server) + ": " + curl_url_strerror(code);
            return nullptr;
        }
    }
    return url;
}

}  // namespace

// The options set here hold for every Post of this client; only the URL, credentials and body
// change per request.
TSoapClient::TSoapClient(AXLTlsOptions tls, const TAXLPassControl& control)
    : ltls_(std::move(tls)), lcontrol_(control), lhandles_(std::make_unique<Handles>()) {
    CURL* easy = lhandles_->easy;
    AddSoapHeaders(lhandles_->headers);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lhandles_->headers);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Sends this Accept-Encoding and decodes gzip and deflate answers.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip;deflate");
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    // An empty file name turns on libcurl's cookie engine without reading any file.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // keep the session cookies of the pass
    // With NOSIGNAL, libcurl uses no signals, which a process with several threads needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &lhandles_->response);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, KeepStatusLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &lhandles_->statusLine);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, lhandles_->errorText);
    ApplyTlsOptions(easy, ltls_);
}

TSoapClient::~TSoapClient() = default;

TSoapReply TSoapClient::Post(const TCiscoCMRec& server, const std::string& envelope) {
    TSoapReply reply;
    // A stopping pass sends nothing, and reply.ok stays false.
    if (lcontrol_.StopRequested()) {
        reply.error = "The request was not sent: discovery is stopping";
        return reply;
    }
    const UrlHandle url = BuildUrl(server, reply.error);
    if (!url) {
        return reply;
    }
    Handles& h = *lhandles_;
    // The easy handle is reused, so whatever the last request left behind is cleared first.
    h.response.clear();
    h.statusLine.clear();
    h.errorText[0] = '\0';
    curl_easy_setopt(h.easy, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h.easy, CURLOPT_USERNAME, server.username.c_str());
    curl_easy_setopt(h.easy, CURLOPT_PASSWORD, server.password.c_str());
    // CURLOPT_POSTFIELDS does not copy the body, so envelope must outlive Perform, which it does
    // inside this call.
    curl_easy_setopt(h.easy, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(h.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));

    const CURLcode code = h.Perform(lcontrol_);
    // Detaches url, which is freed when Post returns, so the easy handle never points at it
    // afterwards.
    curl_easy_setopt(h.easy, CURLOPT_CURLU, nullptr);
    reply.response = h.response;
    if (code != CURLE_OK) {
        // libcurl's detailed text is preferred; the generic text for the code is used when that
        // buffer stayed empty.
        reply.error = h.errorText[0] != '\0' ? h.errorText : curl_easy_strerror(code);
        if (IsCertificateFailure(code)) {
            ReportCertificateFailure(server, reply.error);
        }
        return reply;
    }
    long status = 0;
    curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &status);
    // Any status outside 200 to 299 fails, with the body kept in reply.response. A 500 gives the
    // error "HTTP/1.1 500 Internal Server Error", or "HTTP status 500" when no status line came.
    if (status < 200 || status > 299) {
        reply.error = h.statusLine.empty() ? "HTTP status " + std::to_string(status) : h.statusLine;
        return reply;
    }
    reply.ok = true;
    return reply;
}

CURLcode TSoapClient::Handles::Perform(const TAXLPassControl& control) {
    // The easy handle is added for this request only and removed at the end, so the next Post can
    // add it again.
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running != 0) {
        // running drops to 0 once the transfer has finished, whether it succeeded or not.
        const CURLMcode step = curl_multi_perform(multi, &running);
        if (step != CURLM_OK) {
            std::snprintf(errorText, sizeof errorText, "%s", curl_multi_strerror(step));
            result = CURLE_SEND_ERROR;
            break;
        }
        if (running == 0) {
            break;
        }
        // Checked after each step, so an abandoned request ends within about one poll interval of
        // the stop request.
        if (control.StopRequested()) {
            std::snprintf(errorText, sizeof errorText, "%s",
                          "The request was abandoned: discovery is stopping");
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits up to kStopPollMs for network activity on the multi handle.
        curl_multi_poll(multi, nullptr, 0, kStopPollMs, nullptr);
    }
    // The transfer's own result arrives as a CURLMSG_DONE message; messages are read until none is
    // left.
    if (running == 0 && result == CURLE_OK) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
            }
        }
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

void TSoapClient::ReportCertificateFailure(const TCiscoCMRec& server, const std::string& error) {
    const std::string endpoint = Endpoint(server);
    // insert returns false for an endpoint already in the set, so each endpoint is logged at most
    // once for this client.
    if (!lreportedservers_.insert(endpoint).second) {
        return;  // once per server and pass is enough to point at the settings
    }
    WriteLog("CiscoAXLThread: The certificate of " + endpoint + " could not be verified: " + error +
             ". Set CiscoAXLCAFile to a PEM file that holds its certificate, or "
             "CiscoAXLVerifyCert=0 to skip the check.");
}

}  // namespace zentrana
