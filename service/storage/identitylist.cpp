/*
 * Joins identities into JSON array text with commas only between numbers: {3,7} gives "[3,7]" and
 * an empty list gives "[]".
 */
#include "service/storage/identitylist.h"

namespace zentrana {

std::string IdentityList(const std::vector<int>& ids) {
    std::string list = "[";
    for (const int id : ids) {
        if (list.size() > 1) {
            list += ',';
        }
        list += std::to_string(id);
    }
    return list + "]";
}

}  // namespace zentrana
