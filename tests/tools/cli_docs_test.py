#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The manual page and the bash completion made by tools/documentation/make-cli-docs hold every
command and every option of the tool's own table, as the built purgewell-cli prints it.

    cli_docs_test.py PURGEWELL-CLI SOURCE-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI, SOURCE = sys.argv[1], sys.argv[2]
GENERATOR = os.path.join(SOURCE, "tools", "documentation", "make-cli-docs")
TEMPLATE = os.path.join(SOURCE, "packaging", "man", "purgewell-cli.1.scd")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def table():
    """{command: [options]} from the tool itself."""
    rows = subprocess.run([CLI, "--print-commands"], check=True, capture_output=True,
                          text=True).stdout
    commands = {}
    for line in rows.splitlines():
        fields = line.split("\t")
        if fields[0] == "command":
            commands[fields[1]] = []
        elif fields[0] == "option":
            commands[fields[1]].append(fields[2])
    return commands


def generate(folder, template=TEMPLATE):
    rows = os.path.join(folder, "table.tsv")
    with open(rows, "w", encoding="utf-8") as handle:
        subprocess.run([CLI, "--print-commands"], check=True, stdout=handle)
    page = os.path.join(folder, "page.scd")
    completion = os.path.join(folder, "completion")
    run = subprocess.run([sys.executable, GENERATOR, rows, template, page, completion],
                         capture_output=True, text=True)
    return run, page, completion


def complete(completion, line):
    script = r'''
        source "$1"
        source "$2"
        read -ra COMP_WORDS <<<"$3"
        [[ $3 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$3
        COMP_POINT=${#COMP_LINE}
        _purgewell_cli purgewell-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"
    '''
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", BASH_COMPLETION,
                          completion, line], capture_output=True, text=True, check=True)
    return set(run.stdout.split())


class CliDocumentation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.commands = table()
        run, cls.page, cls.completion = generate(cls.folder)
        assert run.returncode == 0, run.stderr
        with open(cls.page, encoding="utf-8") as handle:
            cls.text = handle.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_the_table_names_the_commands_of_this_round(self):
        for name in ("scan", "update", "verify", "report", "browsers", "check-update", "restore"):
            self.assertIn(name, self.commands)
        self.assertIn("--yes", self.commands["scan"])

    def test_the_page_shows_every_command_with_every_option(self):
        synopsis = self.text.split("# SYNOPSIS")[1].split("# DESCRIPTION")[0]
        commands = self.text.split("# COMMANDS")[1].split("# OPTIONS")[0]
        options = self.text.split("# OPTIONS")[1].split("# EXIT STATUS")[0]
        for name, flags in self.commands.items():
            with self.subTest(command=name):
                line = re.search(r"^\*purgewell-cli\* \*%s\*.*$" % re.escape(name), synopsis,
                                 re.MULTILINE)
                self.assertIsNotNone(line)
                for flag in flags:
                    self.assertIn("[*%s*" % flag, line.group(0))
                    self.assertRegex(options, r"(?m)^\*%s\*" % re.escape(flag))
                self.assertRegex(commands, r"(?m)^\*%s\*" % re.escape(name))

    @unittest.skipUnless(shutil.which("scdoc"), "scdoc is not installed")
    def test_the_page_typesets(self):
        with open(self.page, encoding="utf-8") as handle:
            run = subprocess.run(["scdoc"], stdin=handle, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)

    @unittest.skipUnless(os.path.exists(BASH_COMPLETION), "bash-completion is not installed")
    def test_the_completion_offers_every_command_and_option(self):
        self.assertEqual(complete(self.completion, "purgewell-cli "),
                         set(self.commands) | {"--version", "--help"})
        for name, flags in self.commands.items():
            with self.subTest(command=name):
                self.assertEqual(complete(self.completion, "purgewell-cli %s --" % name),
                                 set(flags))

    @unittest.skipUnless(os.path.exists(BASH_COMPLETION), "bash-completion is not installed")
    def test_the_completion_leaves_out_what_was_given(self):
        offered = complete(self.completion, "purgewell-cli scan --remove --")
        self.assertNotIn("--remove", offered)
        self.assertIn("--yes", offered)

    def test_prose_for_what_the_tool_does_not_have_stops_the_build(self):
        with open(TEMPLATE, encoding="utf-8") as handle:
            template = handle.read()
        stale = os.path.join(self.folder, "stale.scd")
        with open(stale, "w", encoding="utf-8") as handle:
            handle.write(template + "\n%% option --gone\n\tOnce was.\n%% end\n")
        run, _, _ = generate(self.folder, stale)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("option --gone", run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
