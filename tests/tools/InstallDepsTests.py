#!/usr/bin/env python3
"""tools/install-deps with stand-in apt-get, dpkg-query, id and sudo on a PATH
of nothing else, and the package locks under a private root: it waits for a
lock that another package manager holds the way dpkg does, gives up after
its time, and asks for root through sudo only when something is missing."""

import fcntl
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INSTALL_DEPS = os.path.join(REPOSITORY, "tools", "install-deps")
BASH = shutil.which("bash")

LOCKS = ["var/lib/dpkg/lock-frontend", "var/lib/dpkg/lock", "var/lib/apt/lists/lock", "var/cache/apt/archives/lock"]

# Every package is installed, or none is.
DPKG_QUERY = """#!/bin/sh
[ "$STAND_IN_INSTALLED" = yes ] && printf installed
exit 0
"""
# Notes each run with the user's view of it, and does nothing else.
APT_GET = """#!/bin/sh
echo "apt-get $* frontend=$DEBIAN_FRONTEND sudo=${STAND_IN_SUDO:-no}" >>"$STAND_IN_LOG"
"""
ID = """#!/bin/sh
echo "$STAND_IN_UID"
"""
# Like sudo, it keeps none of the caller's variables.
SUDO = """#!/bin/sh
exec /usr/bin/env -i PATH="$PATH" STAND_IN_LOG="$STAND_IN_LOG" STAND_IN_SUDO=yes "$@"
"""


class InstallDeps(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.folder.name, "root")
        for lock in LOCKS:
            os.makedirs(os.path.dirname(os.path.join(self.root, lock)), exist_ok=True)
            open(os.path.join(self.root, lock), "w").close()
        self.log = os.path.join(self.folder.name, "ran")
        self.bin = os.path.join(self.folder.name, "bin")
        os.makedirs(self.bin)
        # Only these programs are found: a real apt-get never is.
        for tool in ("stat", "cat", "sleep", "env"):
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        self.stand_in("dpkg-query", DPKG_QUERY)
        self.stand_in("apt-get", APT_GET)
        self.stand_in("id", ID)
        self.stand_in("sudo", SUDO)
        self.held = []

    def tearDown(self):
        for handle in self.held:
            handle.close()
        self.folder.cleanup()

    def stand_in(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
        os.chmod(path, 0o755)

    def hold(self, lock):
        """Holds the lock as dpkg does: an fcntl write lock on the whole file."""
        handle = open(os.path.join(self.root, lock), "w", encoding="utf-8")
        fcntl.lockf(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.held.append(handle)
        return handle

    def start(self, wait=300, uid=0, installed=False):
        environment = {
            "PATH": self.bin,
            "VELMORA_LOCK_ROOT": self.root,
            "VELMORA_LOCK_WAIT": str(wait),
            "STAND_IN_LOG": self.log,
            "STAND_IN_UID": str(uid),
            "STAND_IN_INSTALLED": "yes" if installed else "no",
        }
        return subprocess.Popen([BASH, INSTALL_DEPS], env=environment, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    @staticmethod
    def end(process, reader):
        """A run the test left, however it left it: gone, and its pipes closed."""
        process.kill()
        process.wait()
        reader.join()
        process.stdout.close()
        process.stderr.close()

    def run_to_end(self, **options):
        with self.start(**options) as process:
            out, err = process.communicate(timeout=120)
        return process.returncode, out, err

    def ran(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as handle:
            return handle.read().splitlines()

    def test_waits_while_another_package_manager_holds_a_lock_then_installs(self):
        holder = self.hold("var/lib/dpkg/lock-frontend")
        process = self.start()
        lines = queue.Queue()
        reader = threading.Thread(target=lambda: [lines.put(line.rstrip("\n")) for line in process.stdout])
        reader.start()
        self.addCleanup(self.end, process, reader)
        self.assertTrue(lines.get(timeout=60).startswith("install-deps: installing build-essential "))
        self.assertEqual(
            lines.get(timeout=60), "install-deps: waiting for another package manager to finish "
            f"(process {os.getpid()} ({holder_name()}) holds {self.root}/var/lib/dpkg/lock-frontend), for up to 300 s")
        # Said while apt-get has not run, and it does not while the lock is held.
        self.assertEqual(self.ran(), [])
        holder.close()
        self.assertEqual(process.wait(timeout=60), 0)
        reader.join(timeout=60)
        self.assertTrue(lines.empty(), "the wait is told once")
        ran = self.ran()
        self.assertEqual(len(ran), 2)
        for line, step in zip(ran, ("update -q ", "install -y -q --no-install-recommends build-essential ")):
            # apt-get itself waits for the frontend lock for what is left of the time.
            timeout, rest = line.removeprefix("apt-get -o DPkg::Lock::Timeout=").split(" ", 1)
            self.assertTrue(0 < int(timeout) <= 300, line)
            self.assertTrue(rest.startswith(step), line)

    def test_a_wait_that_runs_out_names_the_held_lock_whichever_it_is(self):
        for lock in LOCKS:
            with self.subTest(lock=lock):
                holder = self.hold(lock)
                status, _, err = self.run_to_end(wait=0)
                holder.close()
                self.assertEqual(status, 1)
                self.assertIn(f"gave up after waiting 0 s for another package manager to finish: process {os.getpid()} "
                              f"({holder_name()}) still holds {self.root}/{lock};", err)
                self.assertEqual(self.ran(), [])

    def test_nothing_missing_waits_for_nothing_and_runs_nothing(self):
        self.hold(LOCKS[0])
        self.assertEqual(self.run_to_end(wait=0, installed=True), (0, "", ""))
        self.assertEqual(self.ran(), [])

    def test_asks_for_root_through_sudo_only_as_a_user(self):
        for uid, through_sudo in ((0, "no"), (1000, "yes")):
            with self.subTest(uid=uid):
                status, _, err = self.run_to_end(uid=uid)
                self.assertEqual((status, err), (0, ""))
                ran = self.ran()
                self.assertEqual(len(ran), 2)
                for line in ran:
                    self.assertTrue(line.endswith(f" frontend=noninteractive sudo={through_sudo}"), line)
                os.remove(self.log)
        os.remove(os.path.join(self.bin, "sudo"))
        status, out, err = self.run_to_end(uid=1000)
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, r"^install-deps: installing build-essential .* needs root, and this machine has no sudo: "
                              r"run as root: apt-get install --no-install-recommends build-essential ")
        self.assertEqual(self.ran(), [])

    def test_a_wait_that_is_no_whole_number_is_refused(self):
        status, _, err = self.run_to_end(wait="ten minutes")
        self.assertEqual(status, 2)
        self.assertIn("VELMORA_LOCK_WAIT is a whole number of seconds, not 'ten minutes'", err)
        self.assertEqual(self.ran(), [])


def holder_name():
    """What /proc names this process, the lock's holder."""
    with open("/proc/self/comm", encoding="utf-8") as handle:
        return handle.read().strip()


if __name__ == "__main__":
    unittest.main()
