#!/usr/bin/env python3
"""The shape of Strindle.exe and the soundness of every import slot, read with pefile.

    check_pe.py EXE MAP ARCH [--delay DLL:FUNCTION,...]

EXE is the executable, MAP the linker's map of that link (-Wl,-Map), ARCH i686 or x86_64.

The shape: a stripped PE of the GUI subsystem for ARCH (i686: PE32 for i386; x86_64: PE32+ for
AMD64), with no debugging sections, that imports no compiler runtime DLL, nor at start-up the shell's, the common controls' or the window
libraries, whose functions load with the first dialog: the delay-import table names user32.dll.

The slots: every __imp_ symbol of the map is a slot of the import address table of an import
descriptor (the loader fills it at start-up) or of a delay-import descriptor (it holds the address
of the code that loads the DLL on the first call, so it is not 0 and points into code), or else a
pointer the runtime defines to a function of its own (in the image's data, pointing into its code).
A call through a slot of neither kind jumps to whatever the file holds there: with 0, to address 0.
With --delay, each named function must be reachable through a delay-import slot of its DLL.
"""
import re
import struct
import sys

try:
    import pefile
except ImportError:  # Debian's python3-pefile, seen from an interpreter that does not look there
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

ARCHES = {"i686": (0x10B, 0x14C, 4), "x86_64": (0x20B, 0x8664, 8)}
RUNTIME_DLLS = re.compile(r"libstdc|libgcc|libwinpthread|libssp|msvcp|vcruntime", re.I)
DIALOG_DLLS = re.compile(r"shell32|comctl32|user32|gdi32|comdlg32", re.I)
IMP = re.compile(r"^\s+0x([0-9a-f]+)\s+_?(_imp_\S+)$")
DELAY_DESCRIPTOR = re.compile(r"^\s+0x([0-9a-f]+)\s+_?(_DELAY_IMPORT_DESCRIPTOR_\S+)$")
DELAY_DESCRIPTOR_SIZE = 32


def function_name(symbol, arch):
    """LoadIconA for __imp_LoadIconA (x86_64) and __imp__LoadIconA@8 (i686, whose C names carry
    a leading underscore and stdcall ones the size of their arguments)."""
    name = re.sub(r"^_imp_", "", symbol)
    if arch == "i686":
        name = re.sub(r"@\d+$", "", name)[1:]
    return name


def read_map(path):
    """The __imp_ symbols ({VA: name}) and the delay-import descriptors' VAs that the map lists."""
    slots, descriptors = {}, []
    with open(path, encoding="latin-1") as f:
        for line in f:
            if m := IMP.match(line):
                slots[int(m.group(1), 16)] = m.group(2)
            elif m := DELAY_DESCRIPTOR.match(line):
                descriptors.append(int(m.group(1), 16))
    return slots, sorted(set(descriptors))


def section_names(pe):
    """The sections' names, a long one ("/4") read from the COFF string table that holds it."""
    header = pe.FILE_HEADER
    table = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode()
        if name.startswith("/") and header.PointerToSymbolTable:
            start = table + int(name[1:])
            name = pe.__data__[start:pe.__data__.find(b"\0", start)].decode()
        names.append(name)
    return names


def shape_faults(pe, arch):
    magic, machine, _ = ARCHES[arch]
    faults = []
    if pe.OPTIONAL_HEADER.Magic != magic:
        faults.append(f"optional header magic {pe.OPTIONAL_HEADER.Magic:#x}, not {magic:#x}")
    if pe.FILE_HEADER.Machine != machine:
        faults.append(f"machine {pe.FILE_HEADER.Machine:#x}, not {machine:#x}")
    if pe.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]:
        faults.append("not a GUI-subsystem executable")
    debugging = [n for n in section_names(pe) if n.startswith(".debug")]
    if debugging:
        faults.append(f"keeps debugging sections: {', '.join(debugging)}")
    imported = [e.dll.decode() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    if not imported:
        faults.append("no imports found")
    for dll in imported:
        if RUNTIME_DLLS.search(dll):
            faults.append(f"needs a runtime DLL: {dll}")
        if DIALOG_DLLS.search(dll):
            faults.append(f"loads {dll} at start-up")
    return imported, faults


def code_ranges(pe):
    base = pe.OPTIONAL_HEADER.ImageBase
    return [(base + s.VirtualAddress, base + s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData))
            for s in pe.sections if s.Characteristics & 0x20000000]   # IMAGE_SCN_MEM_EXECUTE


def delay_slots(pe, descriptors):
    """{slot VA: (dll, function)} of every delay-import descriptor: those of the data directory,
    and those the map names (the GNU linker leaves the directory entry empty)."""
    base = pe.OPTIONAL_HEADER.ImageBase
    entries = list(getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []))
    for va in descriptors:
        entries += pe.parse_delay_import_directory(va - base, DELAY_DESCRIPTOR_SIZE) or []
    slots = {}
    for entry in entries:
        for imp in entry.imports:
            slots[imp.address] = (entry.dll.decode(), imp.name.decode() if imp.name else f"#{imp.ordinal}")
    return slots


def slot_value(pe, va, width):
    rva = va - pe.OPTIONAL_HEADER.ImageBase
    data = pe.get_data(rva, width)
    return struct.unpack("<I" if width == 4 else "<Q", data)[0]


def slot_faults(pe, arch, slots, descriptors):
    """Faults of the map's __imp_ slots, and what each kind counted."""
    width = ARCHES[arch][2]
    loaded = {imp.address: entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
              for imp in entry.imports}
    delayed = delay_slots(pe, descriptors)
    code = code_ranges(pe)
    in_code = lambda value: any(lo <= value < hi for lo, hi in code)
    faults, counts = [], {"import": 0, "delay": 0, "runtime": 0}
    for va, symbol in sorted(slots.items()):
        value = slot_value(pe, va, width)
        if va in loaded:
            counts["import"] += 1
        elif va in delayed:
            counts["delay"] += 1
            if value == 0:
                faults.append(f"{symbol} at {va:#x}: the delay-import slot of {delayed[va][0]} holds 0")
            elif not in_code(value):
                faults.append(f"{symbol} at {va:#x}: the delay-import slot holds {value:#x}, outside the code")
        elif value != 0 and in_code(value) and not pe.get_section_by_rva(va - pe.OPTIONAL_HEADER.ImageBase).Name.startswith(b".idata"):
            counts["runtime"] += 1
        else:
            faults.append(f"{symbol} at {va:#x}: in no import address table, holding {value:#x}")
    return faults, counts, delayed


def reach_faults(wanted, arch, slots, delayed):
    """Each DLL:FUNCTION in wanted must be a delay-import slot of that DLL that the map names."""
    named = {function_name(symbol, arch): va for va, symbol in slots.items()}
    faults = []
    for item in wanted:
        dll, function = item.split(":")
        va = named.get(function)
        if va is None:
            faults.append(f"{function}: the program has no import slot for it")
        elif va not in delayed or delayed[va][0].lower() != dll.lower():
            faults.append(f"{function}: its slot at {va:#x} is no delay-import slot of {dll}")
    return faults


def main(argv):
    if len(argv) < 4 or argv[3] not in ARCHES:
        sys.exit(__doc__)
    exe, map_path, arch = argv[1:4]
    wanted = []
    if len(argv) == 6 and argv[4] == "--delay":
        wanted = argv[5].split(",")
    pe = pefile.PE(exe)
    imported, faults = shape_faults(pe, arch)
    slots, descriptors = read_map(map_path)
    if not slots:
        faults.append(f"{map_path} names no __imp_ symbol")
    more, counts, delayed = slot_faults(pe, arch, slots, descriptors)
    faults += more + reach_faults(wanted, arch, slots, delayed)
    if not any(dll.lower() == "user32.dll" for dll, _ in delayed.values()):
        faults.append("no delay-import descriptor names user32.dll: the dialogs cannot load their functions")
    print(f"{exe}: imports {', '.join(imported)} at start-up; delay-loads "
          f"{', '.join(sorted({dll for dll, _ in delayed.values()})) or 'nothing'}")
    print(f"__imp_ slots: {counts['import']} filled at start-up, {counts['delay']} loaded on first call, "
          f"{counts['runtime']} defined by the runtime")
    if faults:
        print("\n".join(faults), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
