"""Checks the resources built into Strindle.exe against the values the program promises:
both dialog templates, the system-menu string, the icon group, the version block and the manifest.

The texts are read from where the resource script takes them: res/texts.h, and the version.h
that the build made beside Strindle.exe (in its folder's res/).

Usage: python3 test_resources.py PATH/TO/Strindle.exe [unittest options]
"""
import codecs
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peresources as pe  # noqa: E402

EXE = None

WS_POPUP, WS_VISIBLE, WS_CAPTION, WS_SYSMENU = 0x80000000, 0x10000000, 0x00C00000, 0x00080000
WS_CHILD, WS_GROUP, WS_TABSTOP = 0x40000000, 0x00020000, 0x00010000
DS_MODALFRAME, DS_SETFONT = 0x80, 0x40
BS_DEFPUSHBUTTON, SS_ICON, SS_NOPREFIX = 0x1, 0x3, 0x80
CHILD = WS_CHILD | WS_VISIBLE
RT_MANIFEST = 24
NS = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
      "ws16": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
      "ws19": "http://schemas.microsoft.com/SMI/2019/WindowsSettings"}



def defines(path):
    """The #define NAME VALUE lines of a header: a quoted value as the C compiler reads it, a
    number as a number."""
    values = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            m = re.match(r'#define\s+(\w+)\s+("(?:[^"\\]|\\.)*"|\d+)\s*(?://.*)?$', line)
            if m:
                value = m.group(2)
                values[m.group(1)] = (codecs.decode(value[1:-1], "unicode_escape") if value.startswith('"')
                                      else int(value))
    return values


def expected_controls(t):
    """(class, id, text, x, y, cx, cy, style) of each dialog, in template order."""
    usage = [
        ("Button", 1, t["STR_OK"], 368, 7, 50, 14, CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON),
        ("Button", 2, t["STR_CANCEL"], 368, 76, 50, 14, CHILD | WS_TABSTOP),
        ("Static", -1, t["STR_USAGE_TEXT1"], 7, 7, 354, 27, CHILD | WS_GROUP),
        ("Static", -1, t["STR_USAGE_TEXT2"], 7, 41, 354, 24, CHILD | WS_GROUP),
        ("Static", -1, t["STR_USAGE_TEXT3"], 7, 67, 354, 18, CHILD | WS_GROUP),
    ]
    about = [
        ("Static", -1, 128, 11, 17, 20, 20, CHILD | SS_ICON),
        ("Static", -1, t["STR_ABOUT_VERSION"], 40, 10, 119, 8, CHILD | WS_GROUP | SS_NOPREFIX),
        ("Static", -1, t["STR_ABOUT_COPYRIGHT"], 40, 25, 119, 8, CHILD | WS_GROUP),
        ("Button", 1, t["STR_OK"], 178, 7, 50, 14, CHILD | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON),
    ]
    return usage, about


def controls(d):
    return [(c["class"], c["id"], c["text"], c["x"], c["y"], c["cx"], c["cy"], c["style"])
            for c in d["controls"]]


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.res = pe.resources(EXE)
        here = os.path.dirname(os.path.abspath(__file__))
        cls.t = defines(os.path.join(here, "..", "..", "res", "texts.h"))
        cls.t.update(defines(os.path.join(os.path.dirname(os.path.abspath(EXE)), "res", "version.h")))
        cls.usage_controls, cls.about_controls = expected_controls(cls.t)

    def test_usage_dialog(self):
        d = pe.dialog(pe.find(self.res, pe.RT_DIALOG, 102))
        self.assertTrue(d["extended"])
        self.assertEqual(d["caption"], self.t["STR_USAGE_CAPTION"])
        self.assertEqual((d["x"], d["y"], d["cx"], d["cy"]), (0, 0, 425, 97))
        self.assertEqual(d["style"], 0x90C800C0)
        self.assertEqual(d["style"], WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT)
        self.assertEqual(d["exstyle"], 0x00040000)
        self.assertEqual((d["font"], d["point_size"], d["weight"], d["italic"], d["charset"]),
                         ("MS Sans Serif", 8, 400, 0, 1))
        self.assertEqual((d["menu"], d["class"]), (None, None))
        self.assertEqual(controls(d), self.usage_controls)
        self.assertTrue(all(c["exstyle"] == 0 for c in d["controls"]))

    def test_about_box(self):
        d = pe.dialog(pe.find(self.res, pe.RT_DIALOG, 100))
        self.assertFalse(d["extended"])
        self.assertEqual(d["caption"], self.t["STR_ABOUT_CAPTION"])
        self.assertEqual((d["x"], d["y"], d["cx"], d["cy"]), (0, 0, 235, 55))
        self.assertEqual(d["style"], 0x80C800C0)
        self.assertEqual(d["exstyle"], 0)
        self.assertEqual((d["font"], d["point_size"]), ("MS Sans Serif", 8))
        self.assertEqual(controls(d), self.about_controls)

    def test_strings(self):
        self.assertEqual(pe.string(self.res, 101), self.t["STR_ABOUTBOX"])
        self.assertEqual(pe.string(self.res, 0xF107), "Failed to launch help.")

    def test_no_other_dialogs(self):
        self.assertEqual(sorted(n for (t, n, _) in self.res if t == pe.RT_DIALOG), [100, 102])

    def test_icon(self):
        images = pe.icon_group(self.res, 128)
        self.assertEqual([(i["width"], i["height"]) for i in images], [(32, 32), (16, 16)])
        for i in images:
            with self.subTest(size=i["width"]):
                self.assertEqual((i["colours"], i["bits"], i["bmp_bits"]), (16, 4, 4))
                self.assertEqual((i["bmp_width"], i["bmp_height"]), (i["width"], 2 * i["height"]))
                self.assertEqual(i["size"], i["data_size"])

    def test_version(self):
        v = pe.version(self.res)
        t = self.t
        numbers = ((t["STRINDLE_VERSION_MAJOR"] << 16 | t["STRINDLE_VERSION_MINOR"]),
                   (t["STRINDLE_VERSION_PATCH"] << 16 | t["STRINDLE_VERSION_BUILD"]))
        self.assertEqual(v["signature"], 0xFEEF04BD)
        self.assertEqual(v["file_version"], numbers)
        self.assertEqual(v["product_version"], numbers)
        self.assertEqual((v["flags_mask"], v["flags"], v["os"], v["type"]), (0x3F, 0, 0x4, 0x1))
        self.assertEqual(v["translations"], [(0x0409, 0x04B0)])
        self.assertEqual(list(v["strings"]), ["040904B0"])
        strings = v["strings"]["040904B0"]
        expected = {
            "Comments": "", "CompanyName": "Strindle", "FileDescription": "Strindle MFC Application",
            "FileVersion": t["STR_FILE_VERSION"], "InternalName": "Strindle",
            "LegalCopyright": t["STR_ABOUT_COPYRIGHT"], "LegalTrademarks": "",
            "OriginalFilename": "Strindle.EXE", "PrivateBuild": "", "ProductName": "Strindle Application",
            "ProductVersion": t["STR_FILE_VERSION"], "SpecialBuild": "",
        }
        self.assertEqual(strings, expected)

    def test_manifest(self):
        # The one manifest, for the process: it runs as its caller (no virtualised writes), is
        # aware of long paths, keeps the classic controls and the ANSI code page of the machine.
        self.assertEqual([n for (t, n, _) in self.res if t == RT_MANIFEST], [1])
        root = ET.fromstring(pe.find(self.res, RT_MANIFEST, 1))
        level = root.find(".//v3:requestedExecutionLevel", NS)
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))
        self.assertEqual(root.find(".//ws16:longPathAware", NS).text.strip(), "true")
        self.assertIsNone(root.find(".//v1:dependency", NS))
        self.assertIsNone(root.find(".//ws19:activeCodePage", NS))
        self.assertNotIn(b"Common-Controls", pe.find(self.res, RT_MANIFEST, 1))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    EXE = sys.argv.pop(1)
    unittest.main()
