/*
 * Looks up X atoms by name and keeps the answers, so that a name already known costs no request; a
 * single lookup is a prefetch of one name.
 */
#include "platform/x11/AtomCache.hpp"

#include <vector>

namespace vel {

void AtomCache::prefetch(std::initializer_list<std::string_view> names) {
    std::vector<std::pair<std::string_view, xcb_intern_atom_cookie_t>> pending;
    for (auto name : names) {
        if (atoms_.find(name) != atoms_.end()) continue;
        pending.emplace_back(name, xcb_intern_atom(connection_.get(), 0, static_cast<std::uint16_t>(name.size()),
                                                   name.data()));
    }
    // Replies are read only after all requests went out: waiting inside the first loop would cost
    // a round trip for each name.
    for (auto& [name, cookie] : pending) {
        auto answer = connection_.reply(xcb_intern_atom_reply, cookie);
        if (!answer) throw X11Error(X11Error::Code::requestFailed, "the X server refused the atom " + std::string(name));
        atoms_.emplace(std::string(name), answer->atom);
    }
}

xcb_atom_t AtomCache::get(std::string_view name) {
    if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    prefetch({name});
    // The name must be in the map here, because prefetch either stored it or threw.
    return atoms_.find(name)->second;
}

}  // namespace vel
