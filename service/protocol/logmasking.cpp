#include "service/protocol/logmasking.h"

#include <array>
#include <utility>

namespace zentrana {

namespace {

constexpr std::string_view kMask = "********";

// Elements whose attribute values name the object and the command: nothing secret, and what a
// reader of the log needs to know which request failed.
constexpr std::array<std::string_view, 3> kNamingElements = {"QXOBJECT", "QXOBJECTCOUNT",
                                                             "QXCOMMAND"};

bool IsNamingElement(std::string_view name) {
    for (const auto naming : kNamingElements) {
        if (name == naming) {
            return true;
        }
    }
    return false;
}

bool EndsName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/' || c == '=' ||
           c == '"' || c == '\'';
}

// One pass over the text; tags, names and text between tags are copied, quoted values inside a
// tag are copied or masked as a whole. An unterminated value runs to the end of the text.
class RequestMasker {
  public:
    explicit RequestMasker(std::string_view text) : text_(text) { out_.reserve(text.size()); }

    std::string Run() && {
        while (at_ < text_.size()) {
            if (text_[at_] != '<') {
                out_.push_back(text_[at_++]);
            } else if (!CopyOpaqueSection()) {
                CopyTag();
            }
        }
        return std::move(out_);
    }

  private:
    // Comments, CDATA sections and processing instructions carry no attributes, and a quote in
    // them opens no value: taking one for the start of a value would put the masking out of step
    // and let a real value through. Copied whole, up to their end or the end of the text.
    bool CopyOpaqueSection() {
        static constexpr std::pair<std::string_view, std::string_view> kSections[] = {
            {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
        const std::string_view rest = text_.substr(at_);
        for (const auto& [open, close] : kSections) {
            if (rest.starts_with(open)) {
                const std::size_t end = text_.find(close, at_ + open.size());
                const std::size_t stop =
                    end == std::string_view::npos ? text_.size() : end + close.size();
                out_.append(text_.substr(at_, stop - at_));
                at_ = stop;
                return true;
            }
        }
        return false;
    }

    void CopyTag() {
        out_.push_back(text_[at_++]);  // '<'
        const std::size_t nameStart = at_;
        while (at_ < text_.size() && !EndsName(text_[at_]) && text_[at_] != '<') {
            ++at_;
        }
        const std::string_view name = text_.substr(nameStart, at_ - nameStart);
        out_.append(name);
        const bool keepValues = IsNamingElement(name);
        while (at_ < text_.size() && text_[at_] != '>' && text_[at_] != '<') {
            const char c = text_[at_];
            if (c == '"' || c == '\'') {
                CopyOrMaskValue(c, keepValues);
            } else {
                out_.push_back(c);
                ++at_;
            }
        }
        if (at_ < text_.size() && text_[at_] == '>') {
            out_.push_back(text_[at_++]);
        }
    }

    void CopyOrMaskValue(char quote, bool keep) {
        const std::size_t valueStart = at_ + 1;
        const std::size_t close = text_.find(quote, valueStart);
        const std::size_t valueEnd = close == std::string_view::npos ? text_.size() : close;
        out_.push_back(quote);
        if (keep) {
            out_.append(text_.substr(valueStart, valueEnd - valueStart));
        } else {
            out_.append(kMask);
        }
        if (close != std::string_view::npos) {
            out_.push_back(quote);
        }
        at_ = close == std::string_view::npos ? text_.size() : close + 1;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string out_;
};

// Never cuts inside a UTF-8 sequence, so the log line stays valid text.
std::size_t CutPosition(std::string_view text) {
    if (text.size() <= kLoggedRequestLimit) {
        return text.size();
    }
    std::size_t cut = kLoggedRequestLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

}  // namespace

std::string WithoutPasswords(std::string_view xml) {
    const std::size_t cut = CutPosition(xml);
    std::string logged = RequestMasker(xml.substr(0, cut)).Run();
    if (cut < xml.size()) {
        logged += " [" + std::to_string(xml.size() - cut) + " more characters left out]";
    }
    return logged;
}

}  // namespace zentrana
