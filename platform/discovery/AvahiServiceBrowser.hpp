#pragma once

#include "kit/reach/ServiceBrowsing.hpp"

#include <memory>
#include <string>

namespace vel {

// Browsing on Avahi, a ServiceBrowserFactory for HostBrowser. Each service
// found is resolved; one result stands for each service instance (name,
// type, domain) however many interfaces and protocols it was seen on, with
// the address of one resolution (IPv4 first). Services that did not
// resolve are left out: there would be nowhere to connect. Without an Avahi
// daemon, or when it goes away, the browse fails.
std::shared_ptr<ServiceBrowsing> makeAvahiServiceBrowser(std::shared_ptr<Queue> queue, const std::string& type);

}  // namespace vel
