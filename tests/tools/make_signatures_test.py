#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tools/make-signatures on small tables made here: what rows become, the refusals, and what its
check catches in a file that lacks rows.

usage: make_signatures_test.py SOURCE_DIR
"""

import importlib.machinery
import importlib.util
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")
TOOL = os.path.join(SOURCE, "tools", "make-signatures")

FAMILIES = """<?xml version="1.0" encoding="UTF-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!-- The root's comment. -->
<signatures version="7">
  <adware name="Genieo">
    <item type="path" unload="true">/Library/LaunchAgents/com.genieo.engine.plist</item>
  </adware>
  <adware name="Mughthesec" ffdamage="true">
    <item type="extContent">com\\.mughthesec &amp; co</item>
  </adware>
</signatures>
"""
EXTENSIONS = [
    "family\tid\tbrowser\tkind\tname\tsource",
    "MacOSInstallCore\thinehnlkkmckjblijjpbpamhljokoohh\tchrome\tmalicious\tx\ts",
    "Compromised in 2024\taaaabbbbccccddddeeeeffffgggghhhh\tchrome\tcompromised\t\ts",
]
DOMAINS = [
    "family\tdomain\tuse\tsource",
    "Compromised in 2024\tevil.co\tcommand domain of the compromised extensions\ts",
    "Compromised in 2024\tapi.evil.co\tcommand domain of the compromised extensions\ts",
    "Compromised in 2024\tbad-cdn.net\tcommand domain of the compromised extensions\ts",
    "SafeFinder\tsearch.hijack.com\tsearch hijack\ts",
    "SafeFinder\tfind.other.net\tsearch hijack\ts",
] + ["Loader\tsite%02d.com\tseen in the family's code or traffic\ts" % n for n in range(45)]
PERSISTENCE = [
    "family\tkind\tvalue\tplatform\tsource\tconfidence",
    "Genieo (newer)\tlaunchd_plist_name\tcom.genieo.engine.plist\tmacos\ts\thigh",
    "Genieo (newer)\tlaunchd_plist_name\tcom.genieo.fresh.plist\tmacos\ts\thigh",
    "Spigot\tlaunchd_plist_name_PATTERN\tcom.spigot.*.plist\tmacos\ts\thigh",
    "Sparrow\tlaunchd_path\t~/Library/LaunchAgents/verx.plist (Label verx; -- twice)\tmacos\ts\thigh",
    "Sparrow\tfile\t/tmp/verx\tmacos\ts\thigh",
    "Sparrow\tbehavior\tdeletes itself --quietly-\tmacos\ts\thigh",
    "Chrome policy\tpolicy_key\tExtensionInstallForcelist\tchrome\ts\thigh",
]


def LoadTool():
    loader = importlib.machinery.SourceFileLoader("make_signatures", TOOL)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


class Fixture:
    """A data folder of the tables above, as given, and the output file's path."""

    def __init__(self, folder, extensions=EXTENSIONS, domains=DOMAINS, persistence=PERSISTENCE,
                 families=FAMILIES):
        self.data = os.path.join(folder, "data")
        self.output = os.path.join(folder, "signatures.xml")
        os.makedirs(self.data, exist_ok=True)
        for name, lines in (("extensions.tsv", extensions), ("domains.tsv", domains),
                            ("persistence.tsv", persistence)):
            with open(os.path.join(self.data, name), "w", encoding="utf-8") as table:
                table.write("\n".join(lines) + "\n")
        with open(os.path.join(self.data, "families.xml"), "w", encoding="utf-8") as file:
            file.write(families)

    def Run(self, *options):
        return subprocess.run([sys.executable, TOOL, "--data", self.data, "--output",
                               self.output, *options], capture_output=True, text=True)

    def Bytes(self):
        with open(self.output, "rb") as file:
            return file.read()


def Items(path):
    """{family: [(type, text, attributes)]}, and the comments of the file in order."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    root = ElementTree.fromstring(text)
    families = {f.get("name"): [(i.get("type"), i.text, dict(i.attrib)) for i in f] for f in root}
    return families, re.findall(r"<!--(.*?)-->", text, re.S)


def Grep(pattern, text):
    run = subprocess.run(["grep", "-E", "-i", "-q", "-e", pattern], input=text, text=True,
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
    if run.returncode > 1:
        raise AssertionError("grep refuses %r" % pattern)
    return run.returncode == 0


class MakeSignatures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.fixture = Fixture(self.folder.name)
        run = self.fixture.Run()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.families, self.comments = Items(self.fixture.output)

    def tearDown(self):
        self.folder.cleanup()

    def test_hand_kept_families_come_first_as_they_are_with_the_version(self):
        text = self.fixture.Bytes().decode("utf-8")
        self.assertIn('<!-- The root\'s comment. -->\n', text)
        self.assertNotIn("SPDX", text)
        self.assertIn('<signatures version="7">', text)
        self.assertIn('<adware name="Mughthesec" ffdamage="true">\n'
                      '    <item type="extContent">com\\.mughthesec &amp; co</item>', text)
        self.assertEqual(list(self.families)[:2], ["Genieo", "Mughthesec"])
        # The tables' own families follow, sorted; a mechanism row makes none.
        self.assertEqual(list(self.families)[2:],
                         ["Compromised in 2024", "InstallCore", "Loader", "Sparrow", "Spigot"])

    def test_extension_ids_land_in_their_families(self):
        self.assertEqual(self.families["InstallCore"],
                         [("extId", "hinehnlkkmckjblijjpbpamhljokoohh", {"type": "extId"})])

    def test_a_compromised_id_is_found_only_with_a_command_domain(self):
        (kind, text, attributes), = self.families["Compromised in 2024"]
        self.assertEqual((kind, text), ("extId", "aaaabbbbccccddddeeeeffffgggghhhh"))
        pattern = attributes["havingContent"]
        for content, found in (("fetch('https://evil.co/x')", True),
                               ("HTTPS://API.EVIL.CO/", True),
                               ("u=https%3A%2F%2Fbad-cdn.net%2F", True),
                               ("https://evil.com/", False),
                               ("https://bad-cdn.network/", False),
                               ("evilxco", False)):
            self.assertEqual(Grep(pattern, content), found, content)

    def test_a_search_hijack_is_one_address_pattern_of_its_family(self):
        urls = [t for k, t, _ in self.families["Mughthesec"] if k == "browserUrl"]
        self.assertEqual(len(urls), 1)
        for address, found in (("https://search.hijack.com/", True),
                               ("http://SEARCH.HIJACK.COM", True),
                               ("https://a.b.find.other.net:8080/?q=x", True),
                               ("https://user@search.hijack.com/", True),
                               ("https://search.hijack.com./", True),
                               ("https://search.hijack.com\\path", True),
                               ("https://search.hijack.com.evil.net/", False),
                               ("https://notsearch.hijack.com/", False),
                               ("https://search.hijack.com@evil.net/", False),
                               ("https://evil.net/?u=https://search.hijack.com/", False),
                               ("ftp://search.hijack.com/", False)):
            self.assertEqual(re.search(urls[0], address, re.I) is not None, found, address)

    def test_many_domains_are_split_into_items_that_find_each_one(self):
        patterns = [t for k, t, _ in self.families["Loader"]]
        self.assertEqual([p.count("site") for p in patterns], [23, 22])
        for n in range(45):
            self.assertEqual(sum(Grep(p, "x='https://site%02d.com/'" % n) for p in patterns), 1, n)
            # An ad blocker's list of the domain is not its code, nor is a longer name.
            for other in ("||site%02d.com^", "https://finesite%02d.com/", "https://site%02d.com.io/"):
                self.assertEqual(sum(Grep(p, other % n) for p in patterns), 0, other % n)

    def test_launchd_names_and_patterns_are_in_each_place_unless_the_family_knows_it(self):
        genieo = [(t, a.get("relativeTo")) for k, t, a in self.families["Genieo"]
                  if a.get("unload") == "true"]
        self.assertEqual(genieo, [
            ("/Library/LaunchAgents/com.genieo.engine.plist", None),
            ("Library/LaunchAgents/com.genieo.fresh.plist", "home"),
            ("/Library/LaunchAgents/com.genieo.fresh.plist", None),
            ("/Library/LaunchDaemons/com.genieo.fresh.plist", None)])
        spigot = [(t, a.get("relativeTo"), a.get("glob")) for _, t, a in self.families["Spigot"]]
        self.assertEqual(spigot, [
            ("Library/LaunchAgents/com.spigot.*.plist", "home", "true"),
            ("/Library/LaunchAgents/com.spigot.*.plist", None, "true"),
            ("/Library/LaunchDaemons/com.spigot.*.plist", None, "true")])

    def test_paths_keep_their_place_and_notes_become_comments(self):
        self.assertEqual([(t, a) for _, t, a in self.families["Sparrow"]], [
            ("/tmp/verx", {"type": "path"}),
            ("Library/LaunchAgents/verx.plist",
             {"type": "path", "relativeTo": "home", "unload": "true"})])
        self.assertIn(" behavior: deletes itself - -quietly- ", self.comments)
        self.assertIn(" launchd_path: ~/Library/LaunchAgents/verx.plist (Label verx; - - twice) ",
                      self.comments)

    def test_the_same_rows_in_another_order_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            shuffled = Fixture(folder, EXTENSIONS[:1] + EXTENSIONS[:0:-1],
                               DOMAINS[:1] + DOMAINS[:0:-1], PERSISTENCE[:1] + PERSISTENCE[:0:-1])
            self.assertEqual(shuffled.Run().returncode, 0)
            self.assertEqual(shuffled.Bytes(), self.fixture.Bytes())

    def test_bad_rows_are_refused_with_their_line(self):
        cases = [
            ("extensions", EXTENSIONS + ["F\tnot-an-id\tchrome\tmalicious\t\ts"],
             "extensions.tsv:4: 'not-an-id' is not an extension id"),
            ("extensions", EXTENSIONS + [EXTENSIONS[1]], "extensions.tsv:4: hinehnlkkmckjblijj"),
            ("extensions", EXTENSIONS + ["F\taaaabbbbccccddddeeeeffffgggghhhp\tchrome"],
             "extensions.tsv:4: 3 fields, 6 expected"),
            ("domains", DOMAINS + ["F\thttp://x.com/\tsearch hijack\ts"],
             "domains.tsv:52: 'http://x.com/' is not a domain name"),
            ("domains", DOMAINS + ["F\tx.com\tsomething else\ts"], "domains.tsv:52: unknown use"),
            ("domains", [d for d in DOMAINS if "command" not in d],
             "extensions.tsv:3: no command domain of family Compromised in 2024"),
            ("persistence", PERSISTENCE + ["F\tlaunchd_plist_name\ta/b.plist\tmacos\ts\thigh"],
             "persistence.tsv:9: a launchd name holds a '/'"),
            ("persistence", PERSISTENCE + ["F\tlaunchd_plist_name\tcom.x.*.plist\tmacos\ts\th"],
             "persistence.tsv:9: a pattern in a launchd name"),
            ("persistence", PERSISTENCE + ["F\tfile\ttmp/x\tmacos\ts\thigh"],
             "persistence.tsv:9: 'tmp/x' is neither absolute nor in the home"),
            ("persistence", PERSISTENCE + ["F\tfile\t /tmp/x\tmacos\ts\thigh"],
             "persistence.tsv:9: the value is empty or has spaces around it"),
        ]
        for table, lines, message in cases:
            with self.subTest(message), tempfile.TemporaryDirectory() as folder:
                fixture = Fixture(folder, **{table: lines})
                run = fixture.Run()
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(fixture.output))


class Check(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.fixture = Fixture(self.folder.name)
        self.assertEqual(self.fixture.Run().returncode, 0)
        self.tool = LoadTool()
        self.tables = self.tool.Make(self.fixture.data)[1]

    def tearDown(self):
        self.folder.cleanup()

    def test_passes_on_the_output_and_fails_on_any_other_bytes(self):
        self.assertEqual(self.fixture.Run("--check").returncode, 0)
        with open(self.fixture.output, "ab") as file:
            file.write(b"\n")
        run = self.fixture.Run("--check")
        self.assertEqual(run.returncode, 1)
        self.assertIn("is not what the tables make", run.stderr)

    def test_finds_each_row_the_file_lacks(self):
        compromised = re.compile(r' havingContent="[^"]*">aaaabbbb')
        cases = [
            ("hinehnlkkmckjblijjpbpamhljokoohh</item>", "hinehnlkkmckjblijjpbpamhljokoohx</item>",
             "extensions.tsv:2: hinehnlkkmckjblijjpbpamhljokoohh is 0 extId items"),
            ('<adware name="Loader">', '<adware name="Loader"><item type="extId">'
             'hinehnlkkmckjblijjpbpamhljokoohh</item>', "is 2 extId items"),
            (compromised, ">aaaabbbb", "aaaabbbbccccddddeeeeffffgggghhhh lacks the command"),
            (re.compile(r"bad-cdn\\\.net\\>\|?"), "", "lacks the command domains"),
            ('type="extId">hinehnlkkmckjblijjpbpamhljokoohh',
             'type="extId" havingContent="x">hinehnlkkmckjblijjpbpamhljokoohh',
             "bad in every version, yet has a content condition"),
            ("|site07\\.com", "", "domains.tsv:14: site07.com is not found by family Loader"),
            ("find\\.other\\.net", "find\\.other\\.nett", "find.other.net is not found"),
            ('glob="true" unload="true">', 'unload="true">',
             "persistence.tsv:4: com.spigot.*.plist is not an item of family Spigot"),
            ('<item type="path">/tmp/verx', '<item type="path">/tmp/verx2',
             "persistence.tsv:6: /tmp/verx is not an item of family Sparrow"),
        ]
        original = self.fixture.Bytes().decode("utf-8")
        for old, new, problem in cases:
            with self.subTest(problem):
                if isinstance(old, str):
                    self.assertIn(old, original)
                    changed = original.replace(old, new)
                else:
                    self.assertRegex(original, old)
                    changed = old.sub(new, original)
                path = os.path.join(self.folder.name, "changed.xml")
                with open(path, "w", encoding="utf-8") as file:
                    file.write(changed)
                problems = self.tool.Problems(path, self.tables)
                self.assertTrue(any(problem in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main(verbosity=1)
