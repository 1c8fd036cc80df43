#include "platform/discovery/Advertiser.hpp"
#include "platform/discovery/AvahiSupport.hpp"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>
#include <optional>

namespace vel {

namespace {

// Avahi's client lives on its own thread (the threaded poll) and every
// Avahi call happens there: its calls are synchronous D-Bus round trips,
// which must not hold up the owner's queue. start() and stop() leave their
// request in a mailbox and wake the poll through an eventfd; statuses hop
// back to the owner's queue through the reporter, in the order the poll
// thread made them.
class AvahiAdvertiser final : public Advertiser {
public:
    AvahiAdvertiser(Queue& queue, StatusHandler onStatus) : reporter_(queue, std::move(onStatus)) {}

    // Waits for a D-Bus call in progress on the poll thread, if any.
    ~AvahiAdvertiser() override {
        if (!poll_) return;
        avahi_threaded_poll_stop(poll_);
        // Freeing the client frees its entry group; freeing the poll frees
        // the wake watch and the reconnect timer.
        if (client_) avahi_client_free(client_);
        avahi_threaded_poll_free(poll_);
        ::close(wakeFd_);
    }

    void start(const BonjourService& service, std::uint16_t port) override {
        send(Wanted{service, port, avahi::fitServiceName(service.name)});
    }

    void stop() override { send(std::nullopt); }

    AdvertiserStatus status() const override { return reporter_.status(); }

private:
    struct Wanted {
        BonjourService service;
        std::uint16_t port;
        std::string name;  // the name asked for, or the one a collision gave
    };

    static AdvertiserStatus unavailable(std::string reason) {
        return {AdvertiserStatus::State::unavailable, {}, std::move(reason)};
    }

    // On the owner's queue.
    void send(std::optional<Wanted> request) {
        if (!poll_ && !startPoll()) {
            reporter_.report(request ? unavailable("Avahi's event loop could not start") : AdvertiserStatus{});
            return;
        }
        {
            std::lock_guard lock(mailboxMutex_);
            mailbox_ = std::move(request);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }

    // On the poll thread: the latest request wins.
    static void onWake(AvahiWatch*, int fd, AvahiWatchEvent, void* context) {
        auto* self = static_cast<AvahiAdvertiser*>(context);
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(fd, &count, sizeof count);
        std::optional<std::optional<Wanted>> request;
        {
            std::lock_guard lock(self->mailboxMutex_);
            request.swap(self->mailbox_);
        }
        if (!request) return;
        if (!self->client_ && !self->connected_) self->connect();
        self->apply(std::move(*request));
    }

    void apply(std::optional<Wanted> request) {
        wanted_ = std::move(request);
        if (!wanted_) {
            if (group_) avahi_entry_group_reset(group_);
            reporter_.report({});
            return;
        }
        if (!client_) {
            reporter_.report(unavailable(unavailableReason_));
            return;
        }
        switch (avahi_client_get_state(client_)) {
        case AVAHI_CLIENT_S_RUNNING:
            registerService();
            break;
        case AVAHI_CLIENT_CONNECTING:
            reporter_.report(unavailable(avahi::errorText(AVAHI_ERR_NO_DAEMON)));
            break;
        case AVAHI_CLIENT_FAILURE:
            reporter_.report(unavailable(avahi::errorText(avahi_client_errno(client_))));
            break;
        default:
            // Registers once the daemon has settled this machine's name.
            reporter_.report({AdvertiserStatus::State::registering, wanted_->name, {}});
            break;
        }
    }

    // On the owner's queue, once: the poll thread with its wake watch.
    bool startPoll() {
        poll_ = avahi_threaded_poll_new();
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        const AvahiPoll* api = poll_ ? avahi_threaded_poll_get(poll_) : nullptr;
        // Before the thread runs, the poll is ours to set up without its lock.
        if (api && wakeFd_ >= 0 && api->watch_new(api, wakeFd_, AVAHI_WATCH_IN, &AvahiAdvertiser::onWake, this) &&
            avahi_threaded_poll_start(poll_) >= 0) {
            return true;
        }
        if (poll_) avahi_threaded_poll_free(poll_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        poll_ = nullptr;
        wakeFd_ = -1;
        return false;
    }

    // On the poll thread. A daemon that is not there yet is waited for.
    void connect() {
        connected_ = true;
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, &AvahiAdvertiser::onClientState,
                                   this, &error);
        if (!client_) {
            unavailableReason_ = avahi::errorText(error);
            reporter_.report(unavailable(unavailableReason_));
        }
    }

    // On the poll thread, with the client running.
    void registerService() {
        if (!wanted_) return;
        if (!group_) {
            group_ = avahi_entry_group_new(client_, &AvahiAdvertiser::onGroupState, this);
            if (!group_) {
                reporter_.report(unavailable(avahi::errorText(avahi_client_errno(client_))));
                return;
            }
        } else {
            avahi_entry_group_reset(group_);
        }
        if (wanted_->name.empty()) {
            // With no name of its own, the host goes by the machine's host name.
            const char* hostName = avahi_client_get_host_name(client_);
            wanted_->name = avahi::fitServiceName(hostName ? hostName : "Velmora Host");
        }

        AvahiStringList* txt = avahi::makeStringList(wanted_->service.txt);
        const char* domain = wanted_->service.domain.empty() ? nullptr : wanted_->service.domain.c_str();
        int result = 0;
        // A name another service holds already gets a number ("Studio #2").
        for (int attempt = 0; attempt < 100; ++attempt) {
            result = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                          wanted_->name.c_str(), wanted_->service.type.c_str(), domain,
                                                          nullptr, wanted_->port, txt);
            if (result != AVAHI_ERR_COLLISION) break;
            takeAlternativeName();
        }
        avahi_string_list_free(txt);
        if (result >= 0) result = avahi_entry_group_commit(group_);
        if (result < 0) {
            reporter_.report(unavailable(avahi::errorText(result)));
            return;
        }
        reporter_.report({AdvertiserStatus::State::registering, wanted_->name, {}});
    }

    void takeAlternativeName() {
        char* alternative = avahi_alternative_service_name(wanted_->name.c_str());
        wanted_->name = avahi::fitServiceName(alternative ? alternative : (wanted_->name + " #2").c_str());
        avahi_free(alternative);
    }

    static void onClientState(AvahiClient* client, AvahiClientState state, void* context) {
        auto* self = static_cast<AvahiAdvertiser*>(context);
        // The first call can come from inside avahi_client_new, before it
        // has returned the client.
        self->client_ = client;
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            self->registerService();
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The daemon is renaming this machine: withdraw, and register
            // again once it runs.
            if (self->group_) avahi_entry_group_reset(self->group_);
            break;
        case AVAHI_CLIENT_CONNECTING:
            // While stopped, a missing daemon is nothing to report.
            if (self->wanted_) self->reporter_.report(unavailable(avahi::errorText(AVAHI_ERR_NO_DAEMON)));
            break;
        case AVAHI_CLIENT_FAILURE: {
            const int error = avahi_client_errno(client);
            if (self->wanted_) {
                self->reporter_.report(unavailable(error == AVAHI_ERR_DISCONNECTED ? "the Avahi daemon went away"
                                                                                   : avahi::errorText(error)));
            }
            // A client that lost its daemon cannot be revived: make a new one,
            // which waits for the daemon to come back, outside this callback.
            if (error == AVAHI_ERR_DISCONNECTED && !self->reconnect_) {
                timeval now{};
                const AvahiPoll* api = avahi_threaded_poll_get(self->poll_);
                self->reconnect_ = api->timeout_new(api, avahi_elapse_time(&now, 1000, 0), &AvahiAdvertiser::onReconnect, self);
            }
            break;
        }
        }
    }

    static void onReconnect(AvahiTimeout* timeout, void* context) {
        auto* self = static_cast<AvahiAdvertiser*>(context);
        avahi_threaded_poll_get(self->poll_)->timeout_free(timeout);
        self->reconnect_ = nullptr;
        avahi_client_free(self->client_);
        self->client_ = nullptr;
        self->group_ = nullptr;
        self->connect();
    }

    static void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* context) {
        auto* self = static_cast<AvahiAdvertiser*>(context);
        if (group != self->group_ || !self->wanted_) return;
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->reporter_.report({AdvertiserStatus::State::advertising, self->wanted_->name, {}});
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            self->takeAlternativeName();
            self->registerService();
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->reporter_.report(
                unavailable(avahi::errorText(avahi_client_errno(avahi_entry_group_get_client(group)))));
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }

    AdvertiserStatusReporter reporter_;
    AvahiThreadedPoll* poll_ = nullptr;
    int wakeFd_ = -1;
    std::mutex mailboxMutex_;
    std::optional<std::optional<Wanted>> mailbox_;
    // Poll thread only, from here on.
    bool connected_ = false;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    AvahiTimeout* reconnect_ = nullptr;
    std::optional<Wanted> wanted_;
    std::string unavailableReason_;
};

}  // namespace

std::unique_ptr<Advertiser> makeAvahiAdvertiser(Queue& queue, Advertiser::StatusHandler onStatus) {
    return std::make_unique<AvahiAdvertiser>(queue, std::move(onStatus));
}

}  // namespace vel
