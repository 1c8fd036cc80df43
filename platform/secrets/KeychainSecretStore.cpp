/*
 * Stores secrets as Secret Service items through libsecret's synchronous calls. Loading, saving
 * and removing pass the same schema and the same service and account attributes, so all three
 * address the same item for a key. Loading turns each outcome into a FileRead, while a failed save
 * becomes an exception carrying the GLib error's text, domain and code.
 */
#include "platform/secrets/KeychainSecretStore.hpp"

#include <libsecret/secret.h>

namespace vel {

namespace {

// The items' schema: a generic password found by service and account.
const SecretSchema* schema() {
    // The attribute list ends at the entry with the null name. Changing the schema name or the
    // attributes would stop existing items from being found.
    static const SecretSchema value = {
        "org.velmora.VelKit.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

}  // namespace

FileRead KeychainSecretStore::load(const std::string& key, std::size_t maxSize) {
    GError* error = nullptr;
    // The null after the attribute pairs ends the variadic list; libsecret reads on until it meets
    // one.
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                                            "account", key.c_str(), nullptr);
    FileRead result;
    if (error != nullptr) {
        result.outcome = FileRead::Outcome::unreadable;
        result.problem = "The keychain didn't give \"" + key + "\": " + error->message;
        g_error_free(error);
    }
    // Covers both an error, already described above, and no matching item, which leaves result at
    // its default.
    if (value == nullptr) return result;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    if (length > maxSize) {
        result.outcome = FileRead::Outcome::tooLarge;
        result.problem = "The keychain item \"" + key + "\" holds " + std::to_string(length) + " bytes, more than the " +
                         std::to_string(maxSize) + " it may hold";
    } else {
        result.outcome = FileRead::Outcome::read;
        // The bytes belong to value, so they are copied before the unref below.
        result.bytes.assign(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + length);
    }
    secret_value_unref(value);
    return result;
}

void KeychainSecretStore::save(const std::string& key, ByteSpan value) {
    // The explicit length keeps zero bytes inside the secret from ending it early.
    SecretValue* secret = secret_value_new(reinterpret_cast<const gchar*>(value.data()),
                                           static_cast<gssize>(value.size()), "application/octet-stream");
    // The label is for people browsing the keyring; lookups go by the attributes.
    const std::string label = service_ + " " + key;
    GError* error = nullptr;
    // Storing under attributes that an item already has replaces that
    // item's value, so there is one item per key.
    const gboolean stored =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr, &error,
                                          "service", service_.c_str(), "account", key.c_str(), nullptr);
    secret_value_unref(secret);
    if (stored && error == nullptr) return;
    std::string description = "The keychain didn't save \"" + key + "\"";
    // These stay empty and 0 if the store fails without a GError.
    std::string domain;
    int status = 0;
    if (error != nullptr) {
        description += std::string(": ") + error->message;
        domain = g_quark_to_string(error->domain);
        status = error->code;
        g_error_free(error);
    }
    throw KeychainError(KeychainError::Code::saveFailed, description, std::move(domain), status);
}

void KeychainSecretStore::remove(const std::string& key) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(), "account", key.c_str(),
                               nullptr);
    if (error != nullptr) g_error_free(error);
}

}  // namespace vel
