#include "platform/discovery/AvahiSupport.hpp"

#include "kit/base/Unicode.hpp"

#include <avahi-common/error.h>

#include <vector>

namespace vel::avahi {

std::string fitServiceName(std::string_view name) {
    const auto valid = decodeUTF8Lossy(name);
    std::size_t end = 0;
    while (end < valid.size()) {
        const auto next = decodeUTF8At(valid, end);
        const std::size_t length = next ? next->length : 1;
        if (end + length > maxServiceNameBytes) break;
        end += length;
    }
    return valid.substr(0, end);
}

AvahiStringList* makeStringList(const TxtRecord& txt) {
    // Avahi adds at the front and writes the list out back to front, so
    // adding in record order gives the record's order on the wire.
    AvahiStringList* list = nullptr;
    for (const auto& entry : txt.entries) {
        if (entry.value) {
            list = avahi_string_list_add_pair_arbitrary(
                list, entry.key.c_str(), reinterpret_cast<const std::uint8_t*>(entry.value->data()), entry.value->size());
        } else {
            list = avahi_string_list_add(list, entry.key.c_str());
        }
    }
    return list;
}

std::optional<TxtRecord> readStringList(AvahiStringList* list) {
    std::vector<std::string> texts;
    for (auto* item = list; item; item = avahi_string_list_get_next(item)) {
        texts.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(item)),
                           avahi_string_list_get_size(item));
    }
    if (texts.empty()) return std::nullopt;
    TxtRecord record;
    // A resolver's list, unlike a list Avahi built by adding, is in wire order.
    for (const auto& text : texts) {
        if (auto entry = TxtRecord::parseEntry(text)) {
            entry->key = decodeUTF8Lossy(entry->key);
            if (entry->value) entry->value = decodeUTF8Lossy(*entry->value);
            record.entries.push_back(std::move(*entry));
        }
    }
    return record;
}

std::string errorText(int avahiError) {
    if (avahiError == AVAHI_ERR_NO_DAEMON) return "no Avahi daemon is running";
    return std::string("Avahi: ") + avahi_strerror(avahiError);
}

}  // namespace vel::avahi
