#include "service/storage/pagephonetable.h"

namespace zentrana {

namespace {

// A page's phones travel to the database as one JSON text, so that a page of any size is
// written with one statement of fixed text: SQLite parses it far faster than it prepares a
// statement per phone.
void AppendJsonText(std::string& json, const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    json += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            json += "\\u00";
            json += kHex[byte >> 4];
            json += kHex[byte & 0xF];
        } else {
            json += c;
        }
    }
    json += '"';
}

// [[phoneindex,"phonename","address","startoutcome","stopoutcome","answer"],...]
std::string PhonesJson(const std::vector<PagePhoneRecord>& records) {
    std::string json = "[";
    for (const auto& record : records) {
        json += (json.size() > 1 ? ",[" : "[") + std::to_string(record.phoneindex);
        for (const std::string* text : {&record.phonename, &record.address, &record.startoutcome,
                                        &record.stopoutcome, &record.answer}) {
            json += ',';
            AppendJsonText(json, *text);
        }
        json += ']';
    }
    return json + "]";
}

// [[phoneindex,"stopoutcome","answer" or null],...]
std::string StopsJson(const std::vector<PagePhoneStopRecord>& stops) {
    std::string json = "[";
    for (const auto& stop : stops) {
        json += (json.size() > 1 ? ",[" : "[") + std::to_string(stop.phoneindex) + ",";
        AppendJsonText(json, stop.stopoutcome);
        json += ',';
        if (stop.answer) {
            AppendJsonText(json, *stop.answer);
        } else {
            json += "null";
        }
        json += ']';
    }
    return json + "]";
}

}  // namespace

void PagePhoneTable::Add(const std::vector<PagePhoneRecord>& records) {
    if (records.empty()) {
        return;
    }
    // Every record of one call belongs to the same page.
    DbQuery insert(
        "insert into pagephone(pageid,phoneindex,phonename,address,startoutcome,stopoutcome,"
        "answer) select :pageid,value->>0,value->>1,value->>2,value->>3,value->>4,value->>5 "
        "from json_each(:phones) where true on conflict(pageid,phoneindex) do update set "
        "phonename=excluded.phonename,address=excluded.address,"
        "startoutcome=excluded.startoutcome,stopoutcome=excluded.stopoutcome,"
        "answer=excluded.answer;");
    insert.SetParam("pageid", records.front().pageid);
    insert.SetParam("phones", PhonesJson(records));
    db_.DBRunCommand(insert);
}

void PagePhoneTable::SetStops(std::int64_t pageid, const std::vector<PagePhoneStopRecord>& stops) {
    if (stops.empty()) {
        return;
    }
    // Written as an upsert so that each stop finds its row through the key; a join of the
    // table with the JSON rows would compare every phone with every stop. A stop of a phone that
    // was never recorded is left out; a null answer keeps the one stored.
    DbQuery update(
        "insert into pagephone(pageid,phoneindex,stopoutcome,answer) select :pageid,value->>0,"
        "value->>1,value->>2 from json_each(:stops) where exists (select 1 from pagephone where "
        "pageid=:pageid and phoneindex=value->>0) on conflict(pageid,phoneindex) do update set "
        "stopoutcome=excluded.stopoutcome,answer=coalesce(excluded.answer,answer);");
    update.SetParam("pageid", pageid);
    update.SetParam("stops", StopsJson(stops));
    db_.DBRunCommand(update);
}

std::vector<PagePhoneRecord> PagePhoneTable::ListOfPage(std::int64_t pageid) {
    DbQuery query(
        "select phoneindex,phonename,address,startoutcome,stopoutcome,answer from pagephone "
        "where pageid=:pageid order by phoneindex;");
    query.SetParam("pageid", pageid);
    db_.DBRunQuery(query);
    std::vector<PagePhoneRecord> records;
    records.reserve(query.RowCount());
    for (query.First(); !query.Eof(); query.Next()) {
        PagePhoneRecord& record = records.emplace_back();
        record.pageid = pageid;
        record.phoneindex = static_cast<int>(query.AsInt("phoneindex"));
        record.phonename = query.AsString("phonename");
        record.address = query.AsString("address");
        record.startoutcome = query.AsString("startoutcome");
        record.stopoutcome = query.AsString("stopoutcome");
        record.answer = query.AsString("answer");
    }
    return records;
}

void PagePhoneTable::RemoveBefore(std::int64_t pageid) {
    DbQuery remove("delete from pagephone where pageid<:pageid;");
    remove.SetParam("pageid", pageid);
    db_.DBRunCommand(remove);
}

}  // namespace zentrana
