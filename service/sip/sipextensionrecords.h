#pragma once

#include <string>
#include <vector>

namespace zentrana {

// What the SIP commands hand to the extension manager and read back from it.

// A new local extension. An empty sipserverip means the default SIP server of the settings.
struct TSIPAddExtension {
    std::string sipserverip;
    int sipserverport = 0;
    std::string extension;
    std::string password;
    std::string status;
    bool usedefault = false;
    int siplocalport = 0;
    std::string sipdomain;
    int ringgroup = 0;
    int cyberdata = 0;
    // The ciscozoneid of the paging group; -1 for none.
    int zoneid = -1;
    bool playconnectsoundfile = false;
    std::string connectsoundfile;
};

struct TSIPEditExtension {
    std::string oldextension;
    std::string newextension;
    std::string password;
    std::string status;
    std::string sipserverip;
    bool usedefault = false;
    int sipserverport = 0;
    int siplocalport = 0;
    std::string sipdomain;
    int zoneid = -1;
    bool playconnectsoundfile = false;
    std::string connectsoundfile;
};

// One entry of the manager's extension list. A deleted extension stays in the list with
// enabled false and an empty extension.
struct TSIPExtensionExt {
    std::string extension;
    std::string password;
    // "", "Registered" or "Not Connected".
    std::string status;
    std::string sipserverip;
    int sipserverport = 0;
    int siplocalport = 0;
    std::string sipdomain;
    int zoneid = -1;
    bool enabled = false;
    bool playconnectsoundfile = false;
    std::string connectsoundfile;
};

struct TSIPListExt {
    std::vector<TSIPExtensionExt> siparray;
};

struct TSIPAllowedRec {
    std::string extension;
    bool enabled = false;
};

struct TSIPAllowedList {
    std::vector<TSIPAllowedRec> allowedarray;
};

// The operations the SIP commands call, always after the change is stored. Safe to call from
// any console connection's thread while the manager runs.
class SipExtensionOperations {
  public:
    virtual ~SipExtensionOperations() = default;

    // extension, status and enabled of every entry, in list order.
    virtual TSIPListExt GetSIPList() = 0;
    // Every field but enabled of every entry, in list order.
    virtual TSIPListExt GetFullSIPList() = 0;
    virtual TSIPAllowedList GetAllowedSIPList() = 0;

    virtual void AddSIPExtension(const TSIPAddExtension& psip) = 0;
    virtual void EditSIPExtension(const TSIPEditExtension& psip) = 0;
    virtual void DeleteSIPExtension(const std::string& extension) = 0;
    virtual void AddAllowedExtension(const std::string& extension) = 0;
    virtual void EditAllowedExtension(const std::string& oldextension,
                                      const std::string& newextension) = 0;
    virtual void DeleteAllowedExtension(const std::string& extension) = 0;

    // Stops every agent and starts them again from the stored extensions with the SIP server
    // of the settings as they are now; returns once the old agents have ended.
    virtual void Restart() = 0;
};

}  // namespace zentrana
