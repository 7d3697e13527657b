#!/usr/bin/env python3
"""The notices and the zip, without wine: the notices refuse a program that took code from an
archive no library names, and name only the libraries it took code from; the zip's bytes
depend only on its files."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "packaging"))
import package  # noqa: E402
import third_party  # noqa: E402

LIST = """# name | licence | where | files | archives | DLLs
libalpha | MIT | alpha 1.0-1 sha256 {sha} | COPYING | libalpha.a |
libbeta | LGPL-2.1 | installed beta-dev | {beta} | | libbeta-1.dll
libinner | BSD | installed inner-dev | {inner} | libinner.a | inside:libbeta-1.dll
gcc | GPL with exception | installed gcc | {gcc} | /opt/gcc/*.a |
libunused | BSD | installed unused | {gcc} | libunused.a |
"""

MAP = """Archive member included to satisfy reference by file (symbol)

{alpha}(a.o)
                              main.o (alpha_open)
/opt/gcc/lib/libgcc.a(b.o)   {own}(c.o) (__divti3)
{own}(c.o)
                              main.o (start)
{extra}
Discarded input sections

/opt/other/libgamma.a(x.o)
"""


class Notices(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.alpha_licence = "Alpha licence: keep this notice.\n"
        for name, text in (("beta.txt", "Beta LGPL text\n"), ("gcc.txt", "Runtime exception text\n"),
                           ("inner.txt", "Inner licence text\n")):
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
        with open(os.path.join(d, "libraries.txt"), "w") as f:
            f.write(LIST.format(sha="ab" * 32, beta=os.path.join(d, "beta.txt"), gcc=os.path.join(d, "gcc.txt"),
                                inner=os.path.join(d, "inner.txt")))
        self.libs = third_party.libraries(os.path.join(d, "libraries.txt"))
        tree = os.path.join(d, "sources", "tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "COPYING"), "w") as f:
            f.write(self.alpha_licence)
        third_party.source_dir = lambda lib: os.path.join(d, "sources")
        os.makedirs(os.path.join(d, "build"))
        self.map = os.path.join(d, "build", "Ondrelle.map")
        self.out = os.path.join(d, "build", "NOTICES.txt")

    def tearDown(self):
        self.dir.cleanup()

    def write_map(self, extra=""):
        with open(self.map, "w") as f:
            f.write(MAP.format(alpha="/deps/lib/libalpha.a", own="libondrelle_core.a", extra=extra))

    def notices(self):
        third_party.notices(self.map, self.out, self.libs, read_version=lambda lib: "9.9")
        with open(self.out, encoding="utf-8-sig") as f:
            return f.read().replace("\r\n", "\n")

    def test_names_each_library_linked_or_shipped_with_its_licence_text(self):
        self.write_map()
        text = self.notices()
        for part in ("libalpha 9.9: MIT", "libbeta 9.9: LGPL-2.1", "gcc 9.9: GPL with exception",
                     self.alpha_licence.strip(), "Beta LGPL text", "Runtime exception text",
                     "libinner 9.9: BSD", "Inner licence text"):  # inside the shipped DLL
            self.assertIn(part, text)
        self.assertEqual([d for lib in self.libs for d in lib.dlls], ["libbeta-1.dll"])  # shipped once
        self.assertNotIn("libunused", text)  # named in the list, but no code taken from it
        self.assertNotIn("libgamma", text)   # only in the discarded sections

    def test_code_from_an_archive_no_library_names_stops_the_build(self):
        self.write_map("/usr/lib/libdelta.a(d.o)\n                              main.o (delta)\n")
        with self.assertRaises(SystemExit) as e:
            self.notices()
        self.assertIn("/usr/lib/libdelta.a", str(e.exception))
        self.assertFalse(os.path.exists(self.out))

    def test_a_missing_licence_file_stops_the_build(self):
        self.write_map()
        os.remove(os.path.join(self.dir.name, "sources", "tree", "COPYING"))
        with self.assertRaises(SystemExit):
            self.notices()


class Zip(unittest.TestCase):
    def test_the_same_files_give_the_same_bytes_whatever_their_dates_and_listing(self):
        with tempfile.TemporaryDirectory() as d:
            files = []
            for name, data in (("Ondrelle.exe", b"MZ" * 300), ("bin/new.bmp", b"BM" * 50), ("ansicoul.txt", b"x")):
                path = os.path.join(d, name.replace("/", "_"))
                with open(path, "wb") as f:
                    f.write(data)
                files.append((name, path))
            first, second = os.path.join(d, "1.zip"), os.path.join(d, "2.zip")
            package.write_zip(files, "Ondrelle-1.0.0", first, 1767225600)
            for i, (_, path) in enumerate(files):
                os.utime(path, (1000000000 + i, 1000000000 + i))
                os.chmod(path, 0o600 + i)
            package.write_zip(list(reversed(files)), "Ondrelle-1.0.0", second, 1767225600)
            with open(first, "rb") as a, open(second, "rb") as b:
                self.assertEqual(a.read(), b.read())
            import zipfile
            with zipfile.ZipFile(first) as z:
                self.assertEqual(z.namelist(), ["Ondrelle-1.0.0/", "Ondrelle-1.0.0/bin/", "Ondrelle-1.0.0/Ondrelle.exe",
                                                "Ondrelle-1.0.0/ansicoul.txt", "Ondrelle-1.0.0/bin/new.bmp"])
                self.assertEqual({i.date_time for i in z.infolist()}, {(2026, 1, 1, 0, 0, 0)})


if __name__ == "__main__":
    unittest.main()
