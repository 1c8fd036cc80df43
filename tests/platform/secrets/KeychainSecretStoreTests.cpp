/*
 * Runs the secret store against a real Secret Service keyring and checks saving, replacing,
 * loading and removing. Before each test the fixture makes sure that the service is there and its
 * default collection is unlocked. Items are counted by a direct D-Bus query, because a load
 * returns one value and would not show a duplicate left behind. Each test uses its own random
 * service name and removes what it saved, since keyring items can outlive the process.
 */
#include "platform/secrets/KeychainSecretStore.hpp"
#include "tests/support/RequireService.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vel;

namespace {

// Why the Secret Service cannot be used here, or none when it can: a session
// bus, the service on it and an unlocked default collection.
std::optional<std::string> keychainUnavailable() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        return "no session bus (run the tests through tools/test-desktop)";
    // GLib needs the error to be null before each call. It can be reused for the second call
    // because a successful first call leaves it null.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (service == nullptr) {
        std::string why = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return "no Secret Service: " + why;
    }
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    std::optional<std::string> why;
    // The collection can be null without an error, when the default alias points to nothing, so
    // the error text is added only if there is one.
    if (collection == nullptr) {
        why = std::string("no default keyring collection") + (error ? std::string(": ") + error->message : "");
    } else {
        // Unlocking would need a prompt, which nobody answers in a test run.
        if (secret_collection_get_locked(collection)) why = "the default keyring collection is locked";
        g_object_unref(collection);
    }
    if (error) g_error_free(error);
    g_object_unref(service);
    return why;
}

// How many items carry this service and account, asked of the service itself
// over D-Bus (locked and unlocked ones alike).
int itemCount(const std::string& service, const std::string& account) {
    // Both failure paths return -1, which matches neither of the counts the tests expect, 0 and 1.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        ADD_FAILURE() << (error ? error->message : "no session bus");
        if (error) g_error_free(error);
        return -1;
    }
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "service", service.c_str());
    g_variant_builder_add(&attributes, "{ss}", "account", account.c_str());
    // The call takes over the floating parameters, and building them uses up the builder, so
    // neither is freed here. A reply of another type than "(aoao)" comes back as an error, which
    // makes reading its two children below valid.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
        g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        ADD_FAILURE() << (error ? error->message : "no reply");
        if (error) g_error_free(error);
        return -1;
    }
    // Each child is a new reference and needs its own unref, besides the one for the reply.
    GVariant* unlocked = g_variant_get_child_value(reply, 0);
    GVariant* locked = g_variant_get_child_value(reply, 1);
    const int count = static_cast<int>(g_variant_n_children(unlocked) + g_variant_n_children(locked));
    g_variant_unref(unlocked);
    g_variant_unref(locked);
    g_variant_unref(reply);
    return count;
}

class KeychainSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The keyring is part of the test desktop.
        const auto why = keychainUnavailable();
        VEL_REQUIRE_SERVICE(!why, "keychain unavailable: " + why.value_or(""));
    }
    // A service name of this run only, so runs never see each other's items.
    const std::string service = "org.velmora.test." + hexString(randomBytes(8));
};

}  // namespace

TEST_F(KeychainSecretStoreTest, savesReplacesLoadsAndRemovesOneItemPerKey) {
    KeychainSecretStore store(service);
    EXPECT_EQ(store.service(), service);
    EXPECT_EQ(store.load("client-identity", SIZE_MAX).outcome, FileRead::Outcome::missing);

    // Zero bytes would cut a C string short and 255 is not valid UTF-8, so this value survives
    // only if the store keeps raw bytes or encodes them.
    const Bytes binary{0, 1, 2, 0, 255, '"', '\n'};
    store.save("paired-hosts", bytesOf("[first]"));
    store.save("paired-hosts", binary);
    store.save("client-identity", bytesOf("{}"));
    EXPECT_EQ(store.load("paired-hosts", SIZE_MAX).contents(), binary);
    EXPECT_EQ(store.load("client-identity", SIZE_MAX).contents(), bytesOf("{}"));
    // The account was saved twice; one item means that the second save replaced the first.
    EXPECT_EQ(itemCount(service, "paired-hosts"), 1);

    // Another service's items with the same account are another store's.
    KeychainSecretStore other(service + ".other");
    EXPECT_EQ(other.load("paired-hosts", SIZE_MAX).outcome, FileRead::Outcome::missing);
    other.save("paired-hosts", bytesOf("[other]"));
    // Service and account together form the key, so the other store's save under the same account
    // leaves this value alone. The removal below is checked the same way in the other direction.
    EXPECT_EQ(store.load("paired-hosts", SIZE_MAX).contents(), binary);

    store.remove("paired-hosts");
    // Removing a key that was never saved is not an error.
    store.remove("never-saved");
    EXPECT_EQ(store.load("paired-hosts", SIZE_MAX).outcome, FileRead::Outcome::missing);
    EXPECT_EQ(itemCount(service, "paired-hosts"), 0);
    EXPECT_EQ(other.load("paired-hosts", SIZE_MAX).contents(), bytesOf("[other]"));
    EXPECT_EQ(store.load("client-identity", SIZE_MAX).contents(), bytesOf("{}"));
    // The test cleans up both services, as the names are random and no later run would find these
    // items.
    store.remove("client-identity");
    other.remove("paired-hosts");
}

TEST_F(KeychainSecretStoreTest, anEmptyValueIsStoredAsEmpty) {
    KeychainSecretStore store(service);
    // A zero-length value may have no data pointer at all, so saving and loading must both cope
    // with length 0.
    store.save("k", Bytes{});
    EXPECT_EQ(store.load("k", SIZE_MAX).contents(), Bytes{});
    store.remove("k");
}
