/*
 * Answers the page-history commands LISTPAGES and GETPAGE. Each command reads and checks its one
 * optional parameter before touching the database, then reads the page tables inside
 * ReplyOfDatabaseWork, which supplies the page-history read-failure reply if the work fails. Both
 * commands turn a page record into a PAGE element through AddPage. The list reply wraps those
 * elements in a ListReply with COUNT. The single-page reply uses a ReplyBuilder and follows the
 * PAGE element with PHONE elements. Because AddPage is shared, the attributes and their order are
 * the same in both replies.
 */
#include "service/commands/pagehistorycommands.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "service/commands/commandparameters.h"
#include "service/commands/commandreplies.h"
#include "service/commands/replybuilder.h"
#include "service/protocol/envelope.h"
#include "service/storage/pagephonetable.h"
#include "service/storage/pagetable.h"

namespace zentrana {

namespace {

// Used by LISTPAGES when no count is given, or when the request carries no parameters at all.
constexpr std::size_t kDefaultPageCount = 50;
constexpr const char* kPageHistory = "page history";

// The attributes of a PAGE element; the texts live as long as the record.
struct PageTexts {
    std::string id, ciscozoneid, phones, delivered, failed, rtppackets;

    // Each number is printed in decimal by std::to_string, so a pageid of 42 becomes "42" and a
    // failed count of 0 becomes "0".
    explicit PageTexts(const PageRecord& page)
        : id(std::to_string(page.pageid)),
          ciscozoneid(std::to_string(page.ciscozoneid)),
          phones(std::to_string(page.phones)),
          delivered(std::to_string(page.delivered)),
          failed(std::to_string(page.failed)),
          rtppackets(std::to_string(page.rtppackets)) {}
};

// Hands the attributes of the page's PAGE element, in the order the console reads them, to
// addElement, which writes the element where the reply needs it.
template <typename AddElement>
void AddPage(const AddElement& addElement, const PageRecord& page) {
    // A named local, so the string_views handed to addElement refer to strings that stay alive for
    // the whole call.
    const PageTexts texts(page);
    // One braced list per page, so addElement runs once per page, and the order written here is
    // the attribute order of the element.
    addElement({{"ID", texts.id},
                {"KIND", page.kind},
                {"STATE", page.state},
                {"ZONEID", texts.ciscozoneid},
                {"ZONENAME", page.zonename},
                {"WAVFILE", page.wavfile},
                {"CALLER", page.caller},
                {"SIPEXTENSION", page.sipextension},
                {"STARTTIME", page.starttime},
                {"ENDTIME", page.endtime},
                {"PHONES", texts.phones},
                {"DELIVERED", texts.delivered},
                {"FAILED", texts.failed},
                {"RTPPACKETS", texts.rtppackets}});
}

// COUNT always equals the number of records given: three pages give COUNT 3 followed by three PAGE
// elements, and an empty vector gives COUNT 0 with no rows.
std::string PageList(const std::vector<PageRecord>& pages) {
    ListReply reply("PAGE");
    // Adapts ListReply::Add to the call shape AddPage expects; the row element name PAGE was
    // already given to the ListReply constructor.
    const auto addRow = [&reply](std::initializer_list<ElementAttribute> attributes) {
        reply.Add(attributes);
    };
    for (const auto& page : pages) {
        AddPage(addRow, page);
    }
    return reply.Body();
}

// The PAGE element comes first, then one PHONE per record in the vector's order; this reply has no
// COUNT element.
std::string PageWithPhones(const PageRecord& page, const std::vector<PagePhoneRecord>& phones) {
    ReplyBuilder reply;
    const auto addPage = [&reply](std::initializer_list<ElementAttribute> attributes) {
        reply.AddElement("PAGE", attributes);
    };
    AddPage(addPage, page);
    for (const auto& phone : phones) {
        reply.AddElement("PHONE", {{"NAME", phone.phonename},
                                   {"ADDRESS", phone.address},
                                   {"STARTOUTCOME", phone.startoutcome},
                                   {"STOPOUTCOME", phone.stopoutcome},
                                   {"ANSWER", phone.answer}});
    }
    return reply.Body();
}

// Parameter k, empty also when the request has no parameters at all: both commands answer a
// missing value themselves rather than failing the request.
std::string OptionalParameter(const QxRequest& request, std::size_t k) {
    // When the request has two children or fewer, Parameter is not called and the result is an
    // empty string, the same as an empty parameter.
    return request.ChildCount() > 2 ? request.Parameter(k) : std::string();
}

// The count of LISTPAGES: the default when none is given, nothing when it is no positive number.
std::optional<std::size_t> PageCount(const QxRequest& request) {
    // An empty text, whether missing or given empty, falls back to the default of 50.
    const std::string text = OptionalParameter(request, 0);
    if (text.empty()) {
        return kDefaultPageCount;
    }
    // Zero, a negative number or text that ParseInteger rejects all give nullopt: "20" yields 20,
    // while "0", "-5" or "abc" make ListPages answer -2021.
    const auto count = ParseInteger(text);
    if (!count || *count <= 0) {
        return std::nullopt;
    }
    // The cast comes only after the positivity check, so a negative value can never wrap to a huge
    // size_t.
    return static_cast<std::size_t>(*count);
}

}  // namespace

// An invalid count is answered before any database work is done.
void ListPages(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const auto count = PageCount(request);
    if (!count) {
        replyBody = StatusError(-2021, "WARNING: Invalid page count");
        return;
    }
    // The newest pages are read and formatted inside the database work, so a read failure yields
    // the page-history failure reply instead of a partial list.
    replyBody = ReplyOfDatabaseWork(ReadFailure(kPageHistory),
                                    [&] { return PageList(PageTable(db).ListNewest(*count)); });
}

void GetPage(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    // A missing id and an invalid id share code -2022 and differ only in their message.
    const std::string text = OptionalParameter(request, 0);
    if (text.empty()) {
        replyBody = StatusError(-2022, "WARNING: Page id not provided");
        return;
    }
    const auto pageId = ParseInteger(text);
    // Zero is accepted as an id; only negative numbers and unparsable text are refused.
    if (!pageId || *pageId < 0) {
        replyBody = StatusError(-2022, "WARNING: Invalid page id");
        return;
    }
    replyBody = ReplyOfDatabaseWork(ReadFailure(kPageHistory), [&] {
        // An unknown id is answered with -2023 from inside the work, so that reply is what
        // ReplyOfDatabaseWork returns.
        const auto page = PageTable(db).Find(*pageId);
        if (!page) {
            return StatusError(-2023, "WARNING: Page not found");
        }
        // The phones are read only after the page is found, using the same id.
        return PageWithPhones(*page, PagePhoneTable(db).ListOfPage(*pageId));
    });
}

}  // namespace zentrana
