#include "service/commands/commandparameters.h"

#include <charconv>

#include "service/appserver/mainfunctions.h"

namespace zentrana {

std::optional<int> ParseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> IntegerParameter(const QxRequest& request, std::size_t k) {
    return ParseInteger(request.Parameter(k));
}

std::optional<int> IntegerParameterIn(const QxRequest& request, std::size_t k,
                                      bool (*accepted)(int)) {
    const auto value = IntegerParameter(request, k);
    if (!value || !accepted(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> BooleanParameter(const QxRequest& request, std::size_t k) {
    const std::string text = request.Parameter(k);
    try {
        return ReadBooleanText(text);
    } catch (const RequestError&) {
        return std::nullopt;
    }
}

}  // namespace zentrana
