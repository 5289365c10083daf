#include "console/app/configreader.h"

#include <optional>
#include <string>

#include "console/client/replyreader.h"

namespace zentrana::console {

namespace {

// Attribute positions of the REPLY element, in the order the service writes them.
enum ReplyAttribute : std::size_t {
    kEnableLogging = 3,
    kEnableSip = 6,
    kSipServerIp = 7,
    kSipServerPort = 8,
    kAuthenticationMode = 13,
    kAuthenticationPort = 14,
    kCiscoAxlIp = 15,
    kCiscoAxlPort = 16,
    kCiscoAxlUser = 17,
    kCiscoAxlPassword = 18,
    kSipAllowAllExt = 19,
};

// The phones' authentication server listens here when the service reports port 0.
constexpr int kDefaultAuthenticationPort = 8104;

// Takes the values of one group in order; the first number or Boolean that cannot be read ends
// the group, and nothing after it is taken.
class GroupReader {
  public:
    explicit GroupReader(pugi::xml_node reply) : reply_(reply) {}

    GroupReader& Boolean(std::size_t position, bool& target) {
        Take(ParseBoolean(Reply::Attribute(reply_, position)), target);
        return *this;
    }
    GroupReader& Number(std::size_t position, int& target) {
        Take(ParseWholeNumber(Reply::Attribute(reply_, position)), target);
        return *this;
    }
    GroupReader& Text(std::size_t position, std::string& target) {
        if (readable_) {
            target = Reply::Attribute(reply_, position);
        }
        return *this;
    }

    // Every value of the group was taken.
    bool Complete() const { return readable_; }

  private:
    template <typename T>
    void Take(const std::optional<T>& value, T& target) {
        readable_ = readable_ && value.has_value();
        if (readable_) {
            target = *value;
        }
    }

    pugi::xml_node reply_;
    bool readable_ = true;
};

}  // namespace

void ApplyConfigReply(std::string_view replyText, ConsoleSettings& settings) {
    const Reply reply = Reply::Read(replyText, "MAIN", "GETCONFIGSETTINGS");
    if (!reply.IsReplyTo()) {
        return;
    }
    const pugi::xml_node values = reply.Payload();
    GroupReader(values).Boolean(kEnableLogging, settings.enableLogging);
    bool enableSip = false;  // read so that an unreadable value ends its group; not kept
    GroupReader(values)
        .Boolean(kEnableSip, enableSip)
        .Text(kSipServerIp, settings.sipServerIp)
        .Number(kSipServerPort, settings.sipServerPort);
    const bool authenticationRead = GroupReader(values)
                                        .Number(kAuthenticationMode, settings.authenticationMode)
                                        .Number(kAuthenticationPort, settings.authenticationPort)
                                        .Complete();
    if (authenticationRead && settings.authenticationPort == 0) {
        settings.authenticationPort = kDefaultAuthenticationPort;
    }
    GroupReader(values)
        .Text(kCiscoAxlIp, settings.ciscoAxlIp)
        .Number(kCiscoAxlPort, settings.ciscoAxlPort)
        .Text(kCiscoAxlUser, settings.ciscoAxlUser)
        .Text(kCiscoAxlPassword, settings.ciscoAxlPassword);
    GroupReader(values).Boolean(kSipAllowAllExt, settings.sipAllowAllExt);
}

void ReadServiceConfig(ConsoleContext& context) {
    ApplyConfigReply(context.Send(kGetConfigSettingsCommand), context.settings);
    context.log.SetEnabled(context.settings.enableLogging);
}

}  // namespace zentrana::console
