"""Reads the resources of a Windows executable (PE32 or PE32+) and decodes the kinds the
program uses: dialog templates (classic and extended), string tables, icon groups and the
version block. The executable's own structure is read with pefile."""
import struct
import sys

try:
    import pefile
except ImportError:  # Debian's python3-pefile, seen from an interpreter that does not look there
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION = 3, 5, 6, 14, 16
CLASS_ORDINALS = {0x80: "Button", 0x81: "Edit", 0x82: "Static", 0x83: "ListBox",
                  0x84: "ScrollBar", 0x85: "ComboBox"}


class Reader:
    """Little-endian reads from a byte string at a moving position."""

    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def align(self, n):
        self.pos += -self.pos % n

    def wstr(self):
        end = self.pos
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        text = self.data[self.pos:end].decode("utf-16-le")
        self.pos = end + 2
        return text

    def sz_or_ord(self):
        """A name that is absent (None), an ordinal (int) or a string."""
        first = struct.unpack_from("<H", self.data, self.pos)[0]
        if first == 0:
            self.pos += 2
            return None
        if first == 0xFFFF:
            self.pos += 2
            return self.take("H")
        return self.wstr()


def resources(path):
    """All resources of the executable as {(type, name, language): bytes}; a name is an ordinal
    (int) or a string."""
    image = pefile.PE(path, fast_load=True)
    image.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(image, "DIRECTORY_ENTRY_RESOURCE"):
        raise ValueError(f"{path}: no resources")

    def key(entry):
        return str(entry.name) if entry.name is not None else entry.id

    found = {}
    for rtype in image.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                data = lang.data.struct
                found[(key(rtype), key(name), key(lang))] = image.get_data(data.OffsetToData, data.Size)
    return found


def find(res, rtype, name):
    """The one resource of this type and name, whatever its language."""
    hits = [v for (t, n, _), v in res.items() if t == rtype and n == name]
    if len(hits) != 1:
        raise KeyError(f"{len(hits)} resources of type {rtype} named {name}")
    return hits[0]


def dialog(blob):
    """A dialog template as a dict; controls as a list of dicts in template order."""
    r = Reader(blob)
    d = {}
    if struct.unpack_from("<HH", blob, 0) == (1, 0xFFFF):
        r.take("HH")
        d["extended"] = True
        d["help_id"], d["exstyle"], d["style"], count = r.take("IIIH")
    else:
        d["extended"] = False
        d["style"], d["exstyle"], count = r.take("IIH")
    d["x"], d["y"], d["cx"], d["cy"] = r.take("hhhh")
    d["menu"], d["class"], d["caption"] = r.sz_or_ord(), r.sz_or_ord(), r.wstr()
    if d["style"] & 0x40:  # DS_SETFONT
        d["point_size"] = r.take("H")
        if d["extended"]:
            d["weight"], d["italic"], d["charset"] = r.take("HBB")
        d["font"] = r.wstr()
    d["controls"] = []
    for _ in range(count):
        r.align(4)
        c = {}
        if d["extended"]:
            c["help_id"], c["exstyle"], c["style"] = r.take("III")
            c["x"], c["y"], c["cx"], c["cy"], c["id"] = r.take("hhhhi")
        else:
            c["style"], c["exstyle"] = r.take("II")
            c["x"], c["y"], c["cx"], c["cy"], c["id"] = r.take("hhhhh")
        cls = r.sz_or_ord()
        c["class"] = CLASS_ORDINALS.get(cls, cls)
        c["text"] = r.sz_or_ord()
        extra = r.take("H")
        r.pos += extra
        d["controls"].append(c)
    return d


def string(res, sid):
    """String sid of the string table, or None when its block does not hold it."""
    blocks = [v for (t, n, _), v in res.items() if t == RT_STRING and n == (sid >> 4) + 1]
    if not blocks:
        return None
    r = Reader(blocks[0])
    for i in range(16):
        n = r.take("H")
        text = r.data[r.pos:r.pos + 2 * n].decode("utf-16-le")
        r.pos += 2 * n
        if i == sid & 15:
            return text if n else None


def icon_group(res, name):
    """The images of an icon group: dicts of the directory entry and the image's own header."""
    r = Reader(find(res, RT_GROUP_ICON, name))
    _, kind, count = r.take("HHH")
    images = []
    for _ in range(count):
        w, h, colours, _, planes, bits, size, iid = r.take("BBBBHHIH")
        img = find(res, RT_ICON, iid)
        hdr_size, bw, bh, _, bbits = struct.unpack_from("<IiiHH", img, 0)
        images.append({"kind": kind, "width": w or 256, "height": h or 256, "colours": colours,
                       "bits": bits, "size": size, "data_size": len(img),
                       "bmp_width": bw, "bmp_height": bh, "bmp_bits": bbits})
    return images


def _version_node(r):
    start = r.pos
    length, value_len, vtype = r.take("HHH")
    key = r.wstr()
    r.align(4)
    if vtype == 1:
        value = r.data[r.pos:r.pos + 2 * value_len].decode("utf-16-le")
        value = value[:-1] if value.endswith("\0") else value
        r.pos += 2 * value_len
    else:
        value = r.data[r.pos:r.pos + value_len]
        r.pos += value_len
    r.align(4)
    children = []
    while r.pos < start + length:
        children.append(_version_node(r))
        r.align(4)
    r.pos = start + length
    return {"key": key, "value": value, "children": children}


def version(res):
    """The version block: fixed fields, {translation block: {name: text}} and the translations."""
    root = _version_node(Reader(find(res, RT_VERSION, 1)))
    fixed = struct.unpack_from("<13I", root["value"], 0)
    info = {"signature": fixed[0], "file_version": (fixed[2], fixed[3]),
            "product_version": (fixed[4], fixed[5]), "flags_mask": fixed[6], "flags": fixed[7],
            "os": fixed[8], "type": fixed[9], "subtype": fixed[10], "strings": {}, "translations": []}
    for child in root["children"]:
        if child["key"] == "StringFileInfo":
            for table in child["children"]:
                info["strings"][table["key"]] = {s["key"]: s["value"] for s in table["children"]}
        elif child["key"] == "VarFileInfo":
            for var in child["children"]:
                v = var["value"]
                info["translations"] += [struct.unpack_from("<HH", v, i) for i in range(0, len(v), 4)]
    return info
