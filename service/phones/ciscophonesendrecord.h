#pragma once

#include <string>

namespace zentrana {

// What a page needs of one phone.
struct TCiscoPhoneSendRecord {
    std::string ciscoip;
    // An empty user name or password means the default phone credential for both.
    std::string username;
    std::string password;
    // -1 plays the page at the group's volume.
    int volume = -1;
    // For the page history.
    std::string name;
};

}  // namespace zentrana
