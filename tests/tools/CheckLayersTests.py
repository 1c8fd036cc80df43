#!/usr/bin/env python3
"""tools/check-layers on small trees with planted wrong-way includes and
links, and on a copy of this repository's own tree with one planted."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECKER = os.path.join(REPOSITORY, "tools", "check-layers")

# A tree that keeps its layers: kit/b uses kit/a, platform uses the kit,
# host uses both, and a header beside its user is included by its own name.
CLEAN = {
    "kit/a/A.hpp": "#pragma once\n",
    "kit/b/B.hpp": '#include "kit/a/A.hpp"\n',
    "kit/b/Helper.hpp": "#pragma once\n",
    "kit/b/B.cpp": '#include "kit/b/B.hpp"\n#include "Helper.hpp"\n#include <vector>\n',
    "platform/p/P.hpp": '#include "kit/b/B.hpp"\n',
    "host/h/H.cpp": '#include "platform/p/P.hpp"\n#include "kit/a/A.hpp"\n',
    # The host's own folders: the wiring and the diagnostics may include the
    # engine, the shell and the settings; those two share a model below.
    "host/engine/E.hpp": '#include "host/h/H.hpp"\n',
    "host/model/M.hpp": '#include "host/engine/E.hpp"\n',
    "host/widgets/W.hpp": '#include "host/model/M.hpp"\n',
    "host/shell/S.hpp": '#include "host/widgets/W.hpp"\n#include "host/engine/E.hpp"\n',
    "host/settings/T.hpp": '#include "host/widgets/W.hpp"\n#include "host/model/M.hpp"\n',
    "host/diagnostics/D.hpp": '#include "host/shell/S.hpp"\n#include "host/settings/T.hpp"\n',
    "host/app/A.cpp": '#include "host/diagnostics/D.hpp"\n#include "host/shell/S.hpp"\n#include "host/engine/E.hpp"\n',
}

NINJA_CLEAN = (
    "build tools/velclient/velclient: CXX_EXECUTABLE_LINKER__velclient_Debug main.o | x\n"
    "  LINK_LIBRARIES = kit/client/libvelkit_client.a /usr/lib/x86_64-linux-gnu/libavcodec.so -lpthread\n"
    "  TARGET_FILE = tools/velclient/velclient\n"
)


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as handle:
            handle.write(text)


def run(*arguments):
    result = subprocess.run([sys.executable, CHECKER, *arguments], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class IncludeCheck(unittest.TestCase):
    def check(self, planted):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN, **planted})
            return run("--source", root)

    def test_a_tree_that_keeps_its_layers_passes(self):
        status, output = self.check({})
        self.assertEqual(status, 0, output)

    def test_each_wrong_way_include_fails_and_names_its_place(self):
        cases = [
            ("kit reaches the platform", {"kit/a/A.hpp": '#pragma once\n#include "platform/p/P.hpp"\n'},
             "kit/a/A.hpp:2"),
            ("kit reaches the host", {"kit/b/B.cpp": '#include "host/h/H.hpp"\n'}, "kit/b/B.cpp:1"),
            ("platform reaches the host", {"platform/p/P.cpp": '\n\n#include "host/h/H.hpp"\n'},
             "platform/p/P.cpp:3"),
            ("a relative path climbs out of the kit",
             {"kit/a/Up.cpp": '#include "../../platform/p/P.hpp"\n'}, "kit/a/Up.cpp:1"),
            ("the kit includes a test fixture", {"kit/a/T.cpp": '#include "tests/support/Inbox.hpp"\n'},
             "kit/a/T.cpp:1"),
            ("two kit modules include each other", {"kit/a/A.hpp": '#include "kit/b/B.hpp"\n'}, "kit/a, kit/b"),
            ("three kit modules go round",
             {"kit/c/C.hpp": '#include "kit/b/B.hpp"\n', "kit/a/A.hpp": '#include "kit/c/C.hpp"\n'},
             "kit/a, kit/b, kit/c"),
        ]
        above = {"engine": ("shell", "settings", "app", "diagnostics"),
                 "model": ("shell", "settings", "app", "diagnostics"),
                 "widgets": ("shell", "settings", "app", "diagnostics"),
                 "shell": ("settings", "app", "diagnostics"),
                 "settings": ("shell", "app", "diagnostics")}
        for source, target in [(source, target) for source, targets in above.items() for target in targets]:
            into = f"host/{source}/Planted.cpp"
            cases.append((f"host/{source} reaches host/{target}",
                           {into: f'\n#include "host/{target}/X.hpp"\n'}, f"{into}:2"))
        for name, planted, place in cases:
            with self.subTest(name):
                status, output = self.check(planted)
                self.assertEqual(status, 1, output)
                self.assertIn(place, output)

    def test_a_planted_include_in_a_copy_of_this_tree_fails(self):
        cases = [
            ("the base reaches the platform", "kit/base/Bytes.hpp", "platform/system/UserDefaults.hpp",
             "platform sits above kit"),
            ("mac and protocol go round again", "kit/mac/MacApp.cpp", "kit/protocol/messages/InputEvent.hpp",
             "circle: kit/mac, kit/protocol"),
            ("the engine reaches the shell", "host/engine/HostEngine.cpp", "host/shell/HostEngineModel.hpp",
             "host/engine may not include host/shell"),
            ("the engine reaches the wiring", "host/engine/HostEngine.cpp", "host/app/StandardServices.hpp",
             "host/engine may not include host/app"),
            ("the shell reaches the settings", "host/shell/MainWindow.cpp", "host/settings/SettingsWindow.hpp",
             "host/shell may not include host/settings"),
            ("the settings reach the shell", "host/settings/AwayPane.cpp", "host/shell/HostMenuView.hpp",
             "host/settings may not include host/shell"),
            ("the model reaches the shell", "host/model/MenuTexts.cpp", "host/shell/HostApplication.hpp",
             "host/model may not include host/shell"),
            ("the widgets reach the settings", "host/widgets/PortStatusView.cpp", "host/settings/AwayPane.hpp",
             "host/widgets may not include host/settings"),
        ]
        with tempfile.TemporaryDirectory() as root:
            for top in ("kit", "platform", "host"):
                shutil.copytree(os.path.join(REPOSITORY, top), os.path.join(root, top))
            status, output = run("--source", root)
            self.assertEqual(status, 0, output)
            for name, into, planted, fault in cases:
                with self.subTest(name):
                    path = os.path.join(root, into)
                    with open(path, encoding="utf-8") as handle:
                        original = handle.read()
                    with open(path, "a", encoding="utf-8") as handle:
                        handle.write(f'#include "{planted}"\n')
                    status, output = run("--source", root)
                    with open(path, "w", encoding="utf-8") as handle:
                        handle.write(original)
                    self.assertEqual(status, 1, output)
                    self.assertIn(into, output)
                    self.assertIn(fault, output)


class LinkCheck(unittest.TestCase):
    def check(self, ninja):
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as build:
            write_tree(root, CLEAN)
            if ninja is not None:
                write_tree(build, {"build.ninja": ninja})
            return run("--source", root, "--build", build)

    def test_a_phone_side_without_the_desktop_libraries_passes(self):
        status, output = self.check(NINJA_CLEAN)
        self.assertEqual(status, 0, output)

    def test_each_desktop_library_on_the_link_line_fails(self):
        for name, library in [("libsystemd", "/usr/lib/x86_64-linux-gnu/libsystemd.so"),
                              ("libsecret", "-lsecret-1"),
                              ("Qt", "/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2"),
                              ("x264", "/usr/lib/x86_64-linux-gnu/libx264.so")]:
            with self.subTest(name):
                status, output = self.check(NINJA_CLEAN.replace("-lpthread", library + " -lpthread"))
                self.assertEqual(status, 1, output)
                self.assertIn(f"links {name}", output)

    def test_a_folder_without_the_phone_side_link_line_fails(self):
        status, output = self.check(None)
        self.assertEqual(status, 1, output)
        self.assertIn("no link line for velclient", output)


if __name__ == "__main__":
    unittest.main()
