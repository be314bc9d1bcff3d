"""The 32-bit Windows program as its users get it: a PE32 GUI executable for the 80386 that
needs only DLLs every Windows has, with its icon, version and manifest built in."""
import os
import sys
import unittest

import pefile

PROGRAM = os.environ.get("VELLUMI_WIN32_PROGRAM", "build-win32/vellumi.exe")
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll",
               "oleaut32.dll", "msvcrt.dll", "advapi32.dll", "comctl32.dll"}


def resources(pe, kind):
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == kind:
            return entry.directory.entries
    return []


def data_of(pe, entry):
    leaf = entry.directory.entries[0].data.struct
    return pe.get_data(leaf.OffsetToData, leaf.Size)


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(PROGRAM)

    def test_a_32_bit_gui_program_for_the_80386(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, 0x10B)  # PE32
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x14C)  # Intel 80386
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, 2)  # Windows GUI

    def test_imports_only_system_dlls(self):
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(imported, SYSTEM_DLLS, f"not system DLLs: {imported - SYSTEM_DLLS}")

    def test_the_application_icon_holds_32_and_16_pixels_in_256_colours(self):
        groups = {e.name.string.decode() if e.name else e.id: e
                  for e in resources(self.pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])}
        self.assertIn("MAINICON", groups)
        data = data_of(self.pe, groups["MAINICON"])
        count = int.from_bytes(data[4:6], "little")
        images = set()
        for i in range(count):
            e = data[6 + 14 * i: 6 + 14 * (i + 1)]
            width, height, bits = e[0] or 256, e[1] or 256, int.from_bytes(e[6:8], "little")
            images.add((width, height, bits))
        self.assertEqual(images, {(32, 32, 8), (16, 16, 8)})

    def test_version_and_manifest(self):
        info = {}
        for file_info in getattr(self.pe, "FileInfo", [[]])[0]:
            for table in getattr(file_info, "StringTable", []):
                info.update({k.decode(): v.decode() for k, v in table.entries.items()})
        self.assertEqual(info.get("ProductName"), "Vellumi")
        self.assertEqual(info.get("ProductVersion"), "1.0")
        self.assertEqual(info.get("OriginalFilename"), "vellumi.exe")
        manifests = resources(self.pe, pefile.RESOURCE_TYPE["RT_MANIFEST"])
        self.assertEqual([m.id for m in manifests], [1])
        manifest = data_of(self.pe, manifests[0]).decode()
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', manifest)
        self.assertIn('level="asInvoker"', manifest)
        self.assertIn(">true</dpiAware>", manifest)


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=sys.argv[:1])
