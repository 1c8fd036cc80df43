/*
 * Runs one sd-bus connection on a serial queue of its own, with the connection, its readiness
 * watch and the slots held in State. Opening connects on that queue and waits for the outcome;
 * afterwards work enters through run or runAndWait, and both dispatch pending messages when the
 * job is done. Between jobs, an asio wait on the connection's descriptor triggers the same
 * dispatch. Subscriptions and served objects hand sd-bus a raw pointer to their slot object, so
 * dropping a registration posts a withdrawal that keeps the object alive until sd-bus has let go
 * of it. A connection that fails is closed and not opened again.
 */
#include "platform/dbus/DbusBus.hpp"

#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"

#include <asio/posix/stream_descriptor.hpp>

#include <cstring>

namespace vel {

namespace {

const char* busName(DbusBus::Kind kind) { return kind == DbusBus::Kind::system ? "system" : "session"; }

std::string errnoText(int negative) { return std::strerror(-negative); }

int appendArg(sd_bus_message* message, const DbusBus::Arg& arg) {
    if (const auto* text = std::get_if<std::string>(&arg)) return sd_bus_message_append_basic(message, 's', text->c_str());
    if (const auto* number = std::get_if<std::uint32_t>(&arg)) return sd_bus_message_append_basic(message, 'u', number);
    if (const auto* number = std::get_if<std::int32_t>(&arg)) return sd_bus_message_append_basic(message, 'i', number);
    if (const auto* flag = std::get_if<bool>(&arg)) {
        // sd-bus reads an int for type 'b', so the one-byte bool has to be widened before its
        // address is passed.
        const int value = *flag ? 1 : 0;
        return sd_bus_message_append_basic(message, 'b', &value);
    }
    if (const auto* list = std::get_if<DbusBus::StringList>(&arg)) {
        // The first error sticks in r: later strings are skipped and that error is returned. An
        // empty list still opens and closes the container, which gives a valid empty array.
        int r = sd_bus_message_open_container(message, 'a', "s");
        for (const auto& text : *list) {
            if (r >= 0) r = sd_bus_message_append_basic(message, 's', text.c_str());
        }
        return r < 0 ? r : sd_bus_message_close_container(message);
    }
    const auto& hints = std::get<DbusBus::StringHints>(arg);
    int r = sd_bus_message_open_container(message, 'a', "{sv}");
    for (const auto& [key, value] : hints) {
        // Each pair becomes one dictionary entry whose value is a variant holding a string.
        if (r >= 0) r = sd_bus_message_append(message, "{sv}", key.c_str(), "s", value.c_str());
    }
    return r < 0 ? r : sd_bus_message_close_container(message);
}

}  // namespace

// One match or served object. The connection keeps every slot it gave out
// and lets them all go when it closes: a slot pins its connection, so one
// whose owner went while the bus thread was ending would otherwise keep the
// closed connection, and all it holds, for the rest of the process.
struct BusSlot {
    sd_bus_slot* slot = nullptr;
};

// What lives on the bus thread: the connection and its readiness watch.
struct DbusBus::State {
    DbusBus::Kind kind;
    // Not owned: it points to the queue that DbusBus holds in thread_.
    SerialQueue* thread = nullptr;
    sd_bus* bus = nullptr;
    std::unique_ptr<asio::posix::stream_descriptor> readable;
    // Atomic because available() reads it without going through the bus thread, which does the
    // writing.
    std::atomic<bool> available{false};
    // Never reset, so a connection logs its loss once however many calls fail afterwards.
    bool toldLost = false;
    std::vector<std::shared_ptr<BusSlot>> slots;

    ~State() { close(); }

    void keep(const std::shared_ptr<BusSlot>& slot) { slots.push_back(slot); }

    // The owning registration still holds the BusSlot, so erasing it from the list doesn't destroy
    // it here. After close() the pointer is already null and the list empty, and nothing happens.
    void release(BusSlot& slot) {
        if (slot.slot) slot.slot = sd_bus_slot_unref(slot.slot);
        std::erase_if(slots, [&slot](const std::shared_ptr<BusSlot>& kept) { return kept.get() == &slot; });
    }

    // The order matters: slots pin the connection and go first, then the watch lets go of the
    // descriptor, and last the connection is flushed and closed. Everything is left null or empty,
    // so the second run from the destructor finds nothing to do.
    void close() {
        for (const auto& kept : slots) {
            if (kept->slot) kept->slot = sd_bus_slot_unref(kept->slot);
        }
        slots.clear();
        if (readable) {
            // The descriptor belongs to the connection, not to asio.
            readable->release();
            readable.reset();
        }
        if (bus) bus = sd_bus_flush_close_unref(bus);
        available = false;
    }

    void lost(const std::string& why) {
        available = false;
        if (!toldLost) {
            toldLost = true;
            Log::engine(std::string("The D-Bus ") + busName(kind) + " bus is not available (" + why +
                        "): what needs it stays off.");
        }
    }

    // Dispatches everything that has arrived, then waits for more.
    void drain() {
        if (!bus) return;
        int r = 0;
        // One call handles at most one message and returns a positive number while there was
        // something to do; zero means nothing is left. Signal and method callbacks run inside this
        // call.
        while ((r = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (r < 0) {
            lost(errnoText(r));
            close();
        }
    }

    // async_wait fires once, so each wake-up drains and then arms the next wait. The weak pointer
    // keeps a pending wait from holding the state alive. If drain() closed the connection,
    // readable is null and the chain ends here.
    void watch(const std::shared_ptr<State>& self) {
        if (!readable) return;
        std::weak_ptr<State> weak = self;
        readable->async_wait(asio::posix::stream_descriptor::wait_read, [weak](const asio::error_code& error) {
            auto state = weak.lock();
            // Releasing the descriptor in close() cancels the wait, which arrives here as an
            // error.
            if (!state || error || !state->bus) return;
            state->drain();
            state->watch(state);
        });
    }

    void connect(const std::shared_ptr<State>& self) {
        const int r = kind == DbusBus::Kind::system ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus);
        if (r < 0) {
            bus = nullptr;
            lost(errnoText(r));
            return;
        }
        // The time-out is given in microseconds, so one second becomes 1000000. It covers requests
        // that pass none of their own, such as the name request in serve().
        sd_bus_set_method_call_timeout(bus, std::chrono::duration_cast<std::chrono::microseconds>(callTimeout).count());
        // The first round trip tells whether anyone is listening.
        const char* unique = nullptr;
        if (const int hello = sd_bus_get_unique_name(bus, &unique); hello < 0) {
            lost(errnoText(hello));
            close();
            return;
        }
        available = true;
        readable = std::make_unique<asio::posix::stream_descriptor>(thread->context(), sd_bus_get_fd(bus));
        watch(self);
    }
};

struct DbusBus::Registration::Slot {
    std::shared_ptr<DbusBus::State> state;
    virtual ~Slot() = default;
    // Bus thread only.
    virtual void withdraw() = 0;
};

DbusBus::Registration& DbusBus::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // The old registration moves into a local whose destructor withdraws it at the end of this
        // block. Plainly overwriting slot_ would drop the pointer without telling the bus.
        Registration dropped(std::move(*this));
        slot_ = std::move(other.slot_);
    }
    return *this;
}

DbusBus::Registration::~Registration() {
    if (!slot_) return;
    auto slot = std::move(slot_);
    auto state = slot->state;
    // The job holds the slot because sd-bus still has its raw address as userdata until withdraw()
    // has run. A default-constructed or moved-from registration has no slot and returned above.
    state->thread->async([slot] { slot->withdraw(); });
}

namespace {

struct SignalSlot final : DbusBus::Registration::Slot {
    std::shared_ptr<BusSlot> match = std::make_shared<BusSlot>();
    std::function<void(DbusMessage&)> handler;

    void withdraw() override {
        // Dropping the match first ends the callbacks; clearing the handler then frees what it
        // captured, on the bus thread.
        state->release(*match);
        handler = nullptr;
    }
};

struct ServedSlot final : DbusBus::Registration::Slot {
    DbusBus::ServedObject object;
    // sd-bus keeps the address of this array, so it must not grow or move while the object is
    // registered.
    std::vector<sd_bus_vtable> table;  // points into object.methods
    std::shared_ptr<BusSlot> served = std::make_shared<BusSlot>();
    bool named = false;
    std::shared_ptr<Queue> handlers;
    std::function<void(const std::string&)> handler;

    void withdraw() override {
        state->release(*served);
        // The name is given back only if the request succeeded and the connection is still open,
        // since close() may have run before.
        if (named && state->bus) sd_bus_release_name(state->bus, object.name.c_str());
        named = false;
        handler = nullptr;
    }
};

}  // namespace

std::shared_ptr<DbusBus> DbusBus::open(Kind kind) {
    auto thread = std::make_unique<SerialQueue>(std::string("velmora.dbus.") + busName(kind));
    auto state = std::make_shared<State>();
    state->kind = kind;
    state->thread = thread.get();
    // Waiting here means that available() already tells the outcome when open() returns. A DbusBus
    // is returned even without a bus.
    thread->sync([state] { state->connect(state); });
    return std::shared_ptr<DbusBus>(new DbusBus(kind, std::move(thread), std::move(state)));
}

DbusBus::DbusBus(Kind kind, std::unique_ptr<SerialQueue> thread, std::shared_ptr<State> state)
    : kind_(kind), thread_(std::move(thread)), state_(std::move(state)) {}

DbusBus::~DbusBus() {
    thread_->sync([state = state_] { state->close(); });
    // Members are destroyed in reverse order, which would free state_ before the thread. Resetting
    // the thread by hand ends it while the state still exists.
    thread_.reset();
}

bool DbusBus::available() const { return state_->available; }

Queue& DbusBus::thread() { return *thread_; }

// Messages that a call read from the socket wait in sd-bus's own queue, and the descriptor need
// not become readable again for them; hence the drain after each job.
void DbusBus::run(std::function<void()> work) {
    thread_->async([state = state_, work = std::move(work)] {
        work();
        // A call may have read signals while it waited; they are handled now.
        state->drain();
    });
}

void DbusBus::runAndWait(const std::function<void()>& work) {
    thread_->sync([&] {
        work();
        state_->drain();
    });
}

// The caller still passes the interface and property names as two string arguments, and reads the
// answer with one of the variant readers.
DbusBus::Method DbusBus::propertyGet(std::string destination, std::string path) {
    return {std::move(destination), std::move(path), "org.freedesktop.DBus.Properties", "Get"};
}

void DbusBus::callRaw(const Method& method, const std::vector<Arg>& args,
                      const std::function<void(DbusMessage&)>& read, std::optional<DbusError>& error) {
    VEL_ON_QUEUE(*thread_);
    auto& state = *state_;
    if (!state.bus) {
        error = DbusError(DbusError::notAvailable, std::string("no ") + busName(kind_) + " bus");
        return;
    }
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_method_call(state.bus, &message, method.destination.c_str(), method.path.c_str(),
                                           method.interface.c_str(), method.member.c_str());
    // Building stops at the first failure, and r then also skips the call itself.
    for (const auto& arg : args) {
        if (r < 0) break;
        r = appendArg(message, arg);
    }
    sd_bus_error busError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    if (r >= 0) {
        r = sd_bus_call(state.bus, message, std::chrono::duration_cast<std::chrono::microseconds>(callTimeout).count(),
                        &busError, &reply);
    }
    sd_bus_message_unref(message);
    if (r < 0) {
        // An error reply from the service carries its own name and text. A failure while building
        // the message leaves busError unset and gets the generic name with the errno text.
        if (sd_bus_error_is_set(&busError)) {
            error = DbusError(busError.name, busError.message ? busError.message : "");
        } else {
            error = DbusError("velmora.Dbus.Failed", errnoText(r));
        }
        sd_bus_error_free(&busError);
        // These two codes mean that the connection itself is gone. Closing it makes later calls
        // end early with notAvailable instead of trying a dead socket.
        if (r == -ENOTCONN || r == -ECONNRESET) {
            state.lost(errnoText(r));
            state.close();
        }
        return;
    }
    try {
        DbusMessage answer(reply);
        read(answer);
    } catch (const DbusError& bad) {
        // A reply of the wrong shape throws inside read, so callNow's value stays empty and only
        // the error is set.
        error = bad;
    }
    sd_bus_message_unref(reply);
}

DbusBus::Subscription DbusBus::subscribe(Match match, std::function<void(DbusMessage&)> handler) {
    Subscription subscription;
    auto slot = std::make_shared<SignalSlot>();
    slot->state = state_;
    slot->handler = std::move(handler);
    subscription.slot_ = slot;
    run([slot, match = std::move(match)] {
        auto& state = *slot->state;
        if (!state.bus) return;
        // sd-bus takes null as "match anything", so a Match with only interface and member set
        // hears that signal from every path.
        const auto field = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
        const auto callback = [](sd_bus_message* message, void* userdata, sd_bus_error*) -> int {
            auto* owner = static_cast<SignalSlot*>(userdata);
            if (!owner->handler) return 0;
            try {
                DbusMessage signal(message);
                owner->handler(signal);
            } catch (const DbusError&) {
                // A signal of another shape than expected is not ours to read.
            }
            // Zero lets sd-bus offer the signal to other matches too.
            return 0;
        };
        // The slot's owner outlives it: the slot is dropped on this thread
        // before the owner goes.
        const int r = sd_bus_match_signal(state.bus, &slot->match->slot, nullptr, field(match.path),
                                          field(match.interface), field(match.member), callback, slot.get());
        if (r < 0) {
            Log::engine("Couldn't listen for " + match.interface + "." + match.member + ": " + errnoText(r));
        } else {
            state.keep(slot->match);
        }
    });
    return subscription;
}

DbusBus::Service DbusBus::serve(ServedObject object, std::shared_ptr<Queue> handlers,
                                std::function<void(const std::string& method)> handler) {
    Service service;
    auto slot = std::make_shared<ServedSlot>();
    slot->state = state_;
    slot->object = std::move(object);
    slot->handlers = std::move(handlers);
    slot->handler = std::move(handler);
    service.slot_ = slot;
    run([slot] {
        auto& state = *slot->state;
        const auto& object = slot->object;
        if (!state.bus) return;
        const auto callback = [](sd_bus_message* message, void* userdata, sd_bus_error*) -> int {
            auto* owner = static_cast<ServedSlot*>(userdata);
            const char* member = sd_bus_message_get_member(message);
            if (owner->handler && member) {
                // The job gets copies of the handler and the member name, because the message may
                // be gone and the slot withdrawn by the time it runs.
                owner->handlers->async([handler = owner->handler, method = std::string(member)] { handler(method); });
            }
            return sd_bus_reply_method_return(message, "");
        };
        slot->table.push_back(SD_BUS_VTABLE_START(0));
        for (const auto& method : object.methods) {
            // The table is framed by start and end entries, so two methods make four. The names
            // are pointers into slot->object, which must stay unchanged.
            slot->table.push_back(SD_BUS_METHOD(method.c_str(), "", "", +callback, SD_BUS_VTABLE_UNPRIVILEGED));
        }
        slot->table.push_back(SD_BUS_VTABLE_END);
        // The slot's owner outlives it: the slot is dropped on this thread
        // before the owner goes.
        int r = sd_bus_add_object_vtable(state.bus, &slot->served->slot, object.path.c_str(),
                                         object.interface.c_str(), slot->table.data(), slot.get());
        if (r >= 0) state.keep(slot->served);
        // The object is registered before the name is requested, so whoever sees the name appear
        // finds the object there. With flags 0 a name that has an owner is neither taken over nor
        // queued for, and the request fails.
        if (r >= 0) r = sd_bus_request_name(state.bus, object.name.c_str(), 0);
        if (r < 0) {
            Log::engine("Couldn't serve " + object.interface + " as " + object.name + ": " + errnoText(r));
            // Takes back the object if it was added; named is still false, so no name is released.
            slot->withdraw();
            return;
        }
        slot->named = true;
    });
    return service;
}

}  // namespace vel
