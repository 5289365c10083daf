#pragma once

#include <string>

#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: the page history.
// LISTPAGES [count]: the newest pages first, 50 unless a positive count is given; one PAGE
// element each after COUNT.
void ListPages(const QxRequest& request, std::string& replyBody, TThreadDB& db);
// GETPAGE id: the PAGE element of that page and one PHONE element per phone, in their order.
void GetPage(const QxRequest& request, std::string& replyBody, TThreadDB& db);

}  // namespace zentrana
