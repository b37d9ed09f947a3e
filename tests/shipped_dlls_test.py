#!/usr/bin/env python3
"""Tests of the DLLs that `cmake --install` lays out: stripped, each with its debug information in a
file beside it that it names, the same code as the DLLs that the tests load, and the link time.

Usage: shipped_dlls_test.py BUILD_FOLDER OBJDUMP OBJCOPY

Wine's server must run (scripts/wine.sh start), for the stripped DLLs to be loaded.
"""

import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
WINE = ROOT / "scripts" / "wine.sh"
DLLS = ("tallyhold.dll", "faultwarden.dll")
BUILD, OBJDUMP, OBJCOPY = None, None, None


def section_names(path):
    listing = subprocess.run([OBJDUMP, "--section-headers", path], capture_output=True, text=True,
                             check=True).stdout
    rows = [line.split() for line in listing.splitlines()]
    return {row[1] for row in rows if len(row) > 1 and row[0].isdigit()}


def section(path, name):
    with tempfile.TemporaryDirectory() as folder:
        contents = pathlib.Path(folder, "contents")
        copy = pathlib.Path(folder, "copy")
        subprocess.run([OBJCOPY, f"--dump-section={name}={contents}", path, copy], check=True)
        return contents.read_bytes()


def link_time(path):
    image = path.read_bytes()
    (header,) = struct.unpack_from("<I", image, 0x3C)
    assert image[header:header + 4] == b"PE\0\0", path
    (time,) = struct.unpack_from("<I", image, header + 8)
    return time


class ShippedDllsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        cls.prefix = pathlib.Path(folder.name)
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)

    def test_each_is_stripped_and_names_its_debug_file_by_its_checksum(self):
        for name in DLLS:
            with self.subTest(dll=name):
                shipped = self.prefix / "bin" / name
                debug_file = shipped.with_name(f"{name}.debug")
                sections = section_names(shipped)
                self.assertFalse({s for s in sections if s.startswith(".debug")})
                self.assertIn(".gnu_debuglink", sections)
                # The file name, padded with zeros to a multiple of 4, then its CRC-32.
                link = section(shipped, ".gnu_debuglink")
                file_name, _, _ = link.partition(b"\0")
                self.assertEqual(file_name.decode(), debug_file.name)
                (checksum,) = struct.unpack("<I", link[-4:])
                self.assertEqual(checksum, zlib.crc32(debug_file.read_bytes()))

    def test_the_debug_file_holds_what_stripping_took_and_the_code_is_unchanged(self):
        for name in DLLS:
            with self.subTest(dll=name):
                built = BUILD / "bin" / name
                shipped = self.prefix / "bin" / name
                debug_sections = {s for s in section_names(built) if s.startswith(".debug")}
                self.assertTrue(debug_sections)
                debug_file = shipped.with_name(f"{name}.debug")
                self.assertLessEqual(debug_sections, section_names(debug_file))
                for code in (".text", ".rdata", ".data"):
                    self.assertEqual(section(shipped, code), section(built, code), code)

    def test_each_carries_the_link_time_of_the_build(self):
        expected = int((BUILD / "link_time.txt").read_text())
        for name in DLLS:
            with self.subTest(dll=name):
                self.assertEqual(link_time(BUILD / "bin" / name), expected)
                self.assertEqual(link_time(self.prefix / "bin" / name), expected)

    def test_they_load(self):
        windows_paths = ["Z:" + str(self.prefix / "bin" / name).replace("/", "\\") for name in DLLS]
        loaded = subprocess.run([WINE, "run", BUILD / "bin" / "load_library.exe", *windows_paths],
                                capture_output=True, text=True)
        self.assertEqual(loaded.returncode, 0, loaded.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    BUILD, OBJDUMP, OBJCOPY = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1])
