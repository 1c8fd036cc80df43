/*
 * Checks how a network interface is sorted into a link kind, and how an address leads to the
 * interface that carries it. The first test builds a folder of made-up interfaces, so its results
 * do not depend on the machine. The other two use the real loopback interface, at the end through
 * the classifier installed for the whole process.
 */
#include "kit/protocol/transport/LocalLinkClassifier.hpp"
#include "platform/network/LinkClassifier.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace vel;
namespace fs = std::filesystem;

namespace {

// A private folder shaped like /sys/class/net.
struct FakeSysfs {
    fs::path root;
    FakeSysfs() {
        std::string pattern = (fs::temp_directory_path() / "velmora-sysfs-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, so it needs a writable string.
        root = ::mkdtemp(pattern.data());
    }
    ~FakeSysfs() { fs::remove_all(root); }
    void add(const std::string& name, int type, const std::string& devtype = "", const std::string& marker = "") {
        fs::create_directories(root / name);
        std::ofstream(root / name / "type") << type << "\n";
        std::ofstream uevent(root / name / "uevent");
        uevent << "INTERFACE=" << name << "\n";
        if (!devtype.empty()) uevent << "DEVTYPE=" << devtype << "\n";
        // The marker is an empty folder, so only its presence can count, not its contents.
        if (!marker.empty()) fs::create_directories(root / name / marker);
    }
};

}  // namespace

TEST(LinkClassifier, classifiesInterfacesFromTheirSysfsEntries) {
    FakeSysfs sysfs;
    sysfs.add("lo", 772);
    sysfs.add("eth0", 1);
    sysfs.add("br0", 1, "bridge");
    sysfs.add("wlan0", 1, "wlan");
    sysfs.add("wlp2s0", 1, "", "wireless");
    sysfs.add("ppp0", 512);
    sysfs.add("tun0", 65534);
    sysfs.add("tap0", 1, "", "tun_flags");
    sysfs.add("wwan0", 1, "wwan");
    sysfs.add("rmnet0", 519);
    sysfs.add("ib0", 32);

    // Type 1 alone does not settle the kind: eth0, wlan0, tap0 and wwan0 all have it, and DEVTYPE
    // or a marker tells them apart. wlp2s0 has no DEVTYPE and is known by its "wireless" entry.
    // The names ".." and "../lo" would lead out of the root, so they give other.
    const std::pair<const char*, LinkKind> cases[] = {
        {"lo", LinkKind::loopback},          {"eth0", LinkKind::ethernet},
        {"br0", LinkKind::ethernet},         {"wlan0", LinkKind::wifi},
        {"wlp2s0", LinkKind::wifi},          {"ppp0", LinkKind::pointToPoint},
        {"tun0", LinkKind::tunnel},          {"tap0", LinkKind::tunnel},
        {"wwan0", LinkKind::mobileBroadband}, {"rmnet0", LinkKind::mobileBroadband},
        {"ib0", LinkKind::other},            {"missing", LinkKind::other},
        {"..", LinkKind::other},             {"../lo", LinkKind::other},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(classifyInterface(name, sysfs.root), kind) << name;

    for (auto local : {LinkKind::loopback, LinkKind::ethernet, LinkKind::wifi}) EXPECT_TRUE(isLocalLinkKind(local));
    for (auto far : {LinkKind::pointToPoint, LinkKind::tunnel, LinkKind::mobileBroadband, LinkKind::other}) {
        EXPECT_FALSE(isLocalLinkKind(far));
    }
}

TEST(LinkClassifier, findsTheLoopbackInterfaceByAddress) {
    const auto name = interfaceWithAddress("127.0.0.1");
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(classifyInterface(*name), LinkKind::loopback);
    EXPECT_FALSE(interfaceWithAddress("not an address").has_value());
}

TEST(LinkClassifier, theInstalledClassifierCallsLoopbackLocalAndUnknownAddressesUnknown) {
    installLinkClassifier();
    EXPECT_EQ(classifyLocalLink("127.0.0.1"), std::optional<bool>(true));
    // This address is from a range reserved for documentation, so no interface should carry it.
    // Unknown is kept apart from false, which would mean a link known not to be local.
    EXPECT_EQ(classifyLocalLink("192.0.2.77"), std::nullopt);
    // The classifier is shared by the process; clearing it keeps later tests from inheriting it.
    setLocalLinkClassifier(nullptr);
    EXPECT_EQ(classifyLocalLink("127.0.0.1"), std::nullopt);
}
