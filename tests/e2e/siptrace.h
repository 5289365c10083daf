#pragma once

// The SIP messages that baresip traces on its standard output (option -s): each one under a
// line "UDP <from> -> <to>" and ended by a colour reset. Read back to see what a softphone sent
// and which answers reached it.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrana::test {

struct TracedSipMessage {
    // From the traced phone; otherwise received by it.
    bool sent = false;
    std::string from;
    std::string to;
    // The request line or the status line.
    std::string startLine;
    // The CSeq header: its number and method.
    long cseq = -1;
    std::string method;
    // 0 for a request.
    int status = 0;
};

class SipTrace {
  public:
    // ownAddress: the phone's SIP address as the trace writes it ("127.0.0.1:5060").
    SipTrace(std::string_view output, const std::string& ownAddress) {
        std::optional<TracedSipMessage> current;
        for (const std::string& line : SplitLines(output)) {
            if (auto head = ReadHead(line, ownAddress)) {
                Finish(current);
                current = std::move(head);
            } else if (line.find(kColourEscape) != std::string::npos) {
                Finish(current);
            } else if (current) {
                AddLine(*current, line);
            }
        }
        Finish(current);
    }

    const std::vector<TracedSipMessage>& Messages() const { return messages_; }

    // The CSeq numbers of the requests of that method that the phone sent, in order, one per
    // request; its retransmissions are not counted.
    std::vector<long> RequestsSent(std::string_view method) const {
        std::vector<long> numbers;
        for (const auto& message : messages_) {
            if (message.sent && message.status == 0 && message.method == method &&
                std::find(numbers.begin(), numbers.end(), message.cseq) == numbers.end()) {
                numbers.push_back(message.cseq);
            }
        }
        return numbers;
    }

    // How often the phone sent the request of that method and CSeq number: 1 unless it
    // retransmitted it.
    std::size_t TimesSent(std::string_view method, long cseq) const {
        return static_cast<std::size_t>(
            std::count_if(messages_.begin(), messages_.end(), [&](const auto& message) {
                return message.sent && message.status == 0 && message.method == method &&
                       message.cseq == cseq;
            }));
    }

    // The final status (200 and above) that reached the phone for its request of that method
    // and CSeq number.
    std::optional<int> FinalAnswer(std::string_view method, long cseq) const {
        for (const auto& message : messages_) {
            if (!message.sent && message.status >= 200 && message.method == method &&
                message.cseq == cseq) {
                return message.status;
            }
        }
        return std::nullopt;
    }

    // One line per message, for a failure's message.
    std::string Summary() const {
        std::string summary;
        for (const auto& message : messages_) {
            summary += (message.sent ? "sent to " + message.to : "received from " + message.from) +
                       ": " + message.startLine + " (" + std::to_string(message.cseq) + " " +
                       message.method + ")\n";
        }
        return summary;
    }

  private:
    // The colour reset that ends each traced message.
    static constexpr char kColourEscape = '\x1b';

    static std::vector<std::string> SplitLines(std::string_view text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            std::string line(text.substr(start, end - start));
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(std::move(line));
            start = end + 1;
        }
        return lines;
    }

    static std::optional<TracedSipMessage> ReadHead(const std::string& line,
                                                    const std::string& ownAddress) {
        constexpr std::string_view kTransport = "UDP ";
        constexpr std::string_view kArrow = " -> ";
        const auto arrow = line.find(kArrow);
        if (!line.starts_with(kTransport) || arrow == std::string::npos) {
            return std::nullopt;
        }
        TracedSipMessage message;
        message.from = line.substr(kTransport.size(), arrow - kTransport.size());
        message.to = line.substr(arrow + kArrow.size());
        message.sent = message.from == ownAddress;
        return message;
    }

    static void AddLine(TracedSipMessage& message, const std::string& line) {
        if (message.startLine.empty()) {
            message.startLine = line;
            constexpr std::string_view kVersion = "SIP/2.0 ";
            if (line.starts_with(kVersion)) {
                message.status = std::atoi(line.c_str() + kVersion.size());
            }
            return;
        }
        constexpr std::string_view kCSeq = "CSeq: ";
        if (line.starts_with(kCSeq)) {
            char* end = nullptr;
            message.cseq = std::strtol(line.c_str() + kCSeq.size(), &end, 10);
            const std::string rest(end);
            const auto method = rest.find_first_not_of(' ');
            message.method = method == std::string::npos ? "" : rest.substr(method);
        }
    }

    void Finish(std::optional<TracedSipMessage>& message) {
        if (message && !message->startLine.empty()) {
            messages_.push_back(std::move(*message));
        }
        message.reset();
    }

    std::vector<TracedSipMessage> messages_;
};

}  // namespace zentrana::test
