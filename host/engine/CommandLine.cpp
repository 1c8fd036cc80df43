#include "host/engine/CommandLine.hpp"

#include "kit/base/NumberText.hpp"

#include <cmath>
#include <functional>
#include <map>

namespace vel {

namespace {

std::filesystem::path directoryPath(const std::string& text) {
    std::error_code error;
    auto path = std::filesystem::absolute(text, error);
    return error ? std::filesystem::path(text) : path;
}

// Time options take only finite, non-negative seconds; anything else is an
// unusable value, so a typo can never mean "lock at once" or "wait forever".
std::optional<double> seconds(const std::string& text) {
    auto value = parseDouble(text);
    if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
    return value;
}

}  // namespace

CommandLine::Action CommandLine::parse(const std::vector<std::string>& arguments) {
    HostConfig config;
    std::size_t cursor = 0;
    // The value of an option: the next argument whatever it looks like, or none.
    auto next = [&]() -> std::optional<std::string> {
        if (cursor >= arguments.size()) return std::nullopt;
        return arguments[cursor++];
    };
    const std::map<std::string, Snapshot> snapshots{
        {"--setup-snapshot", Snapshot::setup}, {"--anywhere-snapshot", Snapshot::anywhere},
        {"--cover-snapshot", Snapshot::cover}, {"--window-snapshot", Snapshot::window},
        {"--room-snapshot", Snapshot::room},   {"--menu-snapshot", Snapshot::menu},
    };

    while (cursor < arguments.size()) {
        const std::string& option = arguments[cursor++];
        if (option == "--headless") {
            config.headless = true;
        } else if (option == "--port") {
            if (auto v = next()) config.port = parseInteger<std::uint16_t>(*v).value_or(config.port);
        } else if (option == "--relay") {
            auto v = next();
            config.relayOverride = v ? RelayEndpoint::parse(*v) : std::nullopt;
        } else if (option == "--name") {
            config.nameOverride = next();
        } else if (option == "--store") {
            auto v = next();
            config.storeDirectory = v ? std::optional(directoryPath(*v)) : std::nullopt;
        } else if (option == "--test-pattern") {
            config.testPattern = true;
        } else if (option == "--dry-run-input") {
            config.dryRunInput = true;
        } else if (option == "--auto-approve") {
            config.autoApprovePairing = true;
        } else if (option == "--map-port") {
            config.mapPort = true;
        } else if (option == "--cover-grace") {
            if (auto v = next()) config.coverGrace = seconds(*v).value_or(config.coverGrace);
        } else if (option == "--cover-dry-run") {
            config.coverDryRun = true;
        } else if (option == "--menu-preview") {
            config.menuPreview = true;
        } else if (option == "--menu-test") {
            auto v = next();
            config.menuTest = v ? std::optional(directoryPath(*v)) : std::nullopt;
        } else if (option == "--menu-test-display") {
            auto v = next();
            config.menuTestDisplay = v ? parseInteger<std::int64_t>(*v).value_or(0) : 0;
        } else if (option == "--menu-test-warmup") {
            auto v = next();
            config.menuTestWarmup = v ? seconds(*v).value_or(0) : 0;
        } else if (option == "--hold-picture") {
            config.holdPicture = true;
        } else if (option == "--fake-prompt") {
            config.fakePrompt = true;
        } else if (option == "--fake-asleep") {
            auto v = next();
            config.fakeAsleep = v ? parseInteger<std::int64_t>(*v).value_or(0) : 0;
        } else if (option == "--warm-up-delay") {
            auto v = next();
            config.warmUpDelay = v ? seconds(*v).value_or(0) : 0;
        } else if (option == "--downloads") {
            auto v = next();
            config.downloadsDirectory = v ? std::optional(directoryPath(*v)) : std::nullopt;
        } else if (auto snapshot = snapshots.find(option); snapshot != snapshots.end()) {
            return Diagnostic{snapshot->second, directoryPath(next().value_or("."))};
        } else if (option == "--cover-test") {
            return CoverTest{directoryPath(next().value_or("."))};
        } else if (option == "--help" || option == "-h") {
            return Help{};
        }
    }
    return Run{config};
}

}  // namespace vel
