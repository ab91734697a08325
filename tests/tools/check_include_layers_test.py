#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tools/check-include-layers on a small tree made here: the refused folder pairs, in quotes and in
angle brackets, whatever the layer table says; and the product folders it lists for the tidy run.

usage: check_include_layers_test.py SOURCE_DIR
"""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")
TOOL = os.path.join(SOURCE, "tools", "check-include-layers")

# One file per refused direction, including both ways, and one include the layers allow.
TREE = {
    "ui/MainWindow.cpp": '#include "app/App.h"\n#include <app/HandlerGuard.h>\n',
    "removal/RemovalRun.cpp": '#include "scanner/CAdwareScanner.h"\n'
                              '#  include <scanner/ScanResult.h>\n',
    "report/CSystemReporter.cpp": '#include "removal/RemovalResult.h"\n'
                                  '#include "scanner/CAdwareScanner.h"\n'
                                  '#include <scanner/ScanResult.h>\n'
                                  '#include <QString>\n',
    "app/App.h": "",
    "app/HandlerGuard.h": "",
    "scanner/CAdwareScanner.h": "",
    "scanner/ScanResult.h": "",
    "removal/RemovalResult.h": "",
}

UI_APP = "the windows are driven by the application, never reach back into it"
REMOVAL_SCANNER = "a removal works on the findings it is handed, never on the scanner"
REPORT_SCANNER = "a report reads what the session hands it, never the scanner"
EXPECTED = [
    f"removal/RemovalRun.cpp includes scanner/CAdwareScanner.h: {REMOVAL_SCANNER}",
    f"removal/RemovalRun.cpp includes scanner/ScanResult.h: {REMOVAL_SCANNER}",
    f"report/CSystemReporter.cpp includes scanner/CAdwareScanner.h: {REPORT_SCANNER}",
    f"report/CSystemReporter.cpp includes scanner/ScanResult.h: {REPORT_SCANNER}",
    f"ui/MainWindow.cpp includes app/App.h: {UI_APP}",
    f"ui/MainWindow.cpp includes app/HandlerGuard.h: {UI_APP}",
    "6 include(s) against the layer order",
]


def LoadTool():
    loader = importlib.machinery.SourceFileLoader("check_include_layers", TOOL)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


class CheckIncludeLayers(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        for name, text in TREE.items():
            path = os.path.join(self.folder.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as file:
                file.write(text)

    def tearDown(self):
        self.folder.cleanup()

    def test_each_refused_pair_is_named_with_its_reason_and_nothing_else(self):
        run = subprocess.run([sys.executable, TOOL, self.folder.name], capture_output=True,
                             text=True)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stdout.splitlines(), EXPECTED)

    def test_a_layer_table_that_allows_the_pairs_still_refuses_them(self):
        # Every refused pair points down in this table, and report still stands above removal.
        tool = LoadTool()
        tool.LAYERS = [[["scanner"]], [["app"]], [["removal"]], [["report"]], [["ui"]]]
        output = io.StringIO()
        arguments = sys.argv
        sys.argv = [TOOL, self.folder.name]
        try:
            with contextlib.redirect_stdout(output):
                status = tool.main()
        finally:
            sys.argv = arguments
        self.assertEqual(status, 1)
        self.assertEqual(output.getvalue().splitlines(), EXPECTED)

    def test_the_allowed_include_alone_passes(self):
        os.remove(os.path.join(self.folder.name, "ui", "MainWindow.cpp"))
        os.remove(os.path.join(self.folder.name, "removal", "RemovalRun.cpp"))
        with open(os.path.join(self.folder.name, "report", "CSystemReporter.cpp"), "w",
                  encoding="utf-8") as file:
            file.write(TREE["report/CSystemReporter.cpp"].replace("scanner/", "removal/"))
        run = subprocess.run([sys.executable, TOOL, self.folder.name], capture_output=True,
                             text=True)
        self.assertEqual((run.returncode, run.stdout.splitlines()),
                         (0, ["Includes follow the layer order (1 folders)"]))


class ProductFolders(unittest.TestCase):
    def test_every_folder_with_a_library_of_its_own_is_listed(self):
        # The tidy run and its test take this list: a product folder missing from it would go
        # unchecked. tests/ and fuzz/ are not product.
        run = subprocess.run([sys.executable, TOOL, "--folders"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        listed = run.stdout.split()
        built = sorted(name for name in os.listdir(SOURCE)
                       if os.path.isfile(os.path.join(SOURCE, name, "CMakeLists.txt"))
                       and name not in ("tests", "fuzz"))
        self.assertEqual(sorted(listed), built)
        self.assertEqual(listed[:2], ["platform", "logging"])


if __name__ == "__main__":
    unittest.main(verbosity=1)
