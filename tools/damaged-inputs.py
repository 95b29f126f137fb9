#!/usr/bin/env python3
"""Starts the VST3 bundle, hosted by plinkett_vst3_host, once for each of a set of damaged settings files, catalog
caches, module properties files and saved states (truncated, garbage, huge, wrong types, deep nesting), made in a
temporary folder outside the project. Each start must load, sound, take at most the time allowed and, where the input
is refused, write the fallback's log line.

Usage: tools/damaged-inputs.py [build-folder] [--keep] [--limit-ms MS] [--bundle VST3 --package FILE]
  (defaults: build, 1000 ms). --keep leaves the folder of inputs and outputs in place; --bundle and --package host
  another build of the bundle with its package. Needs a display (DISPLAY).
"""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

PRODUCT = ".config/BriselAudio/Plinkett 72Q"
SETTINGS = PRODUCT + "/Settings/Plinkett 72Q.settings"
PROPERTIES = PRODUCT + "/Settings/plugin_properties"
CATALOG = PRODUCT + "/Cache/Catalog.db"

SETTINGS_REFUSED = "KXApplicationProperties: settings file is damaged ("
CATALOG_REFUSED = "Catalog::ReadCatalog() - damaged cache file, starting empty: "
PROPERTIES_REFUSED = "Invalid plugin_properties file.  Resetting."
STATE_REFUSED = "Plug-in state not readable: "

SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz", "seeds")


def seed(name):
    folder = os.path.join(SEEDS, name)
    with open(os.path.join(folder, sorted(os.listdir(folder))[0]), "rb") as f:
        return f.read()


# JUCE's binary value tree: the type, the properties (name, then the value's size, kind and bytes), the children.
def compressed_int(value):
    data = struct.pack("<I", value & 0xFFFFFFFF).rstrip(b"\0") or b""
    return bytes([len(data) | (0x80 if value < 0 else 0)]) + data


def var_bytes(value):
    if isinstance(value, bool):
        body = bytes([2 if value else 3])
    elif isinstance(value, int):
        body = b"\x01" + struct.pack("<i", value)
    elif isinstance(value, float):
        body = b"\x04" + struct.pack("<d", value)
    elif isinstance(value, bytes):
        body = b"\x08" + value
    else:
        body = b"\x05" + value.encode("utf-8", "surrogateescape") + b"\0"
    return compressed_int(len(body)) + body


def tree(kind, properties=(), children=()):
    parts = [kind.encode("utf-8", "surrogateescape") + b"\0" + compressed_int(len(properties))]
    parts += [name.encode("utf-8", "surrogateescape") + b"\0" + var_bytes(value) for name, value in properties]
    parts.append(compressed_int(len(children)))
    parts += children
    return b"".join(parts)


def nested(kind, depth):
    """A tree nested `depth` levels deep, built from the inside out."""
    head = kind.encode() + b"\0" + compressed_int(0) + compressed_int(1)
    leaf = kind.encode() + b"\0" + compressed_int(0) + compressed_int(0)
    return head * depth + leaf


def vst3_footer(plugin_chunk, private, size_field=None):
    """The VST3 wrapper's layout: the plug-in's chunk, a zero 64-bit size, the private data, its size and the mark."""
    size = len(private) if size_field is None else size_field
    return plugin_chunk + struct.pack("<Q", 0) + private + struct.pack("<Q", size) + b"JUCEPrivateData"


def garbage(size, salt):
    return random.Random(salt).randbytes(size)


def settings_cases():
    good = seed("settingsfile")
    deep = b'<?xml version="1.0" encoding="UTF-8"?>\n' + b"<PROPERTIES>" + b"<VALUE>" * 200000
    many = (b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            + b"".join(b'  <VALUE name="k%d" val="%d"/>\n' % (i, i) for i in range(400000)) + b"</PROPERTIES>\n")
    wrong = good.replace(b'val="1.25"', b'val="1e300"').replace(b'val="2"', b'val="knob"') \
                .replace(b'val="0"', b'val="-99999999999999999999"')
    return [
        ("settings-truncated", good[: len(good) // 2], SETTINGS_REFUSED),
        ("settings-empty", b"", None),
        ("settings-garbage", garbage(64 * 1024, 1), SETTINGS_REFUSED),
        ("settings-invalid-utf8", good.replace(b"&#252;", b"\xff\xfe\xc3"), SETTINGS_REFUSED),
        ("settings-deep", deep, SETTINGS_REFUSED),
        ("settings-huge", many, SETTINGS_REFUSED),
        ("settings-binary-form", b"PROP" + garbage(4 * 1024 * 1024, 2), SETTINGS_REFUSED),
        ("settings-other-root", b'<?xml version="1.0"?>\n<HTML><VALUE name="a" val="b"/></HTML>\n', SETTINGS_REFUSED),
        ("settings-wrong-types", wrong, None),
    ]


def catalog_cases():
    good = seed("catalogcache")
    products = [tree("product", [("product_id", i), ("name", "p%d" % i)]) for i in range(200000, 0, -1)]
    return [
        ("catalog-truncated", good[: len(good) // 2], CATALOG_REFUSED),
        ("catalog-garbage", garbage(256 * 1024, 3), CATALOG_REFUSED),
        ("catalog-deep", nested("catalog", 500000), CATALOG_REFUSED),
        ("catalog-huge-count", b"catalog\0" + compressed_int(0) + compressed_int(0x7FFFFFFF), CATALOG_REFUSED),
        ("catalog-descending-ids", tree("catalog", [("catalog_update_date", "2024-05-01")], products), None),
        ("catalog-wrong-types", tree("catalog", [("catalog_update_date", 1e300), ("catalog_email", b"\0\1")],
                                     [tree("product", [("product_id", "x"), ("price", True)])]), None),
        ("catalog-invalid-utf8-name", tree("catalog", [("\udcff\udcfe", "x")]), None),
    ]


def properties_cases():
    good = seed("propertiesfile")
    return [
        ("properties-truncated", good[: len(good) // 2], PROPERTIES_REFUSED),
        ("properties-garbage", garbage(64 * 1024, 4), PROPERTIES_REFUSED),
        ("properties-deep", nested("plugin_properties", 500000), PROPERTIES_REFUSED),
        ("properties-many-names", tree("plugin_properties", [("n%d" % i, i) for i in range(200000)]), None),
        ("properties-wrong-types", tree("plugin_properties", [("volume", "loud"), ("count", b"\xff" * 64),
                                                              ("lastSkin", 1e300)]), None),
    ]


def state_cases():
    good = seed("statechunk")
    wrapped = vst3_footer(good, tree("JUCEPrivateData", [("Bypass", False)]))
    return [
        ("state-truncated", good[: len(good) // 2], STATE_REFUSED),
        ("state-garbage", garbage(64 * 1024, 5), STATE_REFUSED),
        ("state-deep", nested("savedState", 500000), STATE_REFUSED),
        ("state-huge", tree("savedState", [("n%d" % i, i) for i in range(200000)]), None),
        ("state-empty-children", tree("savedState", [], [tree("c")] * 1000000), STATE_REFUSED),
        ("state-footer-lies", wrapped[:-23] + struct.pack("<Q", 1 << 40) + b"JUCEPrivateData", None),
        ("state-footer-only", struct.pack("<Q", 0) + struct.pack("<Q", 5) + b"JUCEPrivateData", STATE_REFUSED),
        ("state-wrong-types", tree("savedState", [("zoom", 1e300), ("currentTab", "two"), ("quality", b"\1"),
                                                  ("bDirty", 3.5)]), None),
        # A readable tree: its type reaches no log line.
        ("state-newline-type", tree("saved\nState: forged line"), None),
        ("state-invalid-utf8-name", tree("savedState", [("\udcff\udcfe", 1)]), STATE_REFUSED),
    ]


def main():
    args = sys.argv[1:]
    keep = "--keep" in args
    limit_ms = 1000.0
    if "--limit-ms" in args:
        limit_ms = float(args[args.index("--limit-ms") + 1])
        del args[args.index("--limit-ms"): args.index("--limit-ms") + 2]
    args = [a for a in args if a != "--keep"]
    other_build = []
    for option in ("--bundle", "--package"):
        if option in args:
            at = args.index(option)
            other_build += [option, os.path.abspath(args[at + 1])]
            del args[at: at + 2]
    build = args[0] if args else "build"
    host = os.path.abspath(os.path.join(build, "tools", "plinkett_vst3_host"))
    if not os.path.exists(host):
        sys.exit("%s not found: build the target plinkett_vst3_host" % host)
    if not os.environ.get("DISPLAY"):
        sys.exit("no display (DISPLAY)")

    work = tempfile.mkdtemp(prefix="plinkett-damaged-")
    # An undamaged start first, to compare the others with on this machine.
    os.makedirs(os.path.join(work, "undamaged", "home"))
    cases = [("undamaged", 0, ["--files", os.path.join(work, "undamaged", "home")], None,
              os.path.join(work, "undamaged"))]
    for where, group in ((SETTINGS, settings_cases()), (CATALOG, catalog_cases()),
                         (PROPERTIES, properties_cases()), (None, state_cases())):
        for name, data, refused in group:
            folder = os.path.join(work, name)
            path = os.path.join(folder, "state.bin") if where is None else os.path.join(folder, "home", where)
            os.makedirs(os.path.dirname(path))
            with open(path, "wb") as f:
                f.write(data)
            option = ["--state", path] if where is None else ["--files", os.path.join(folder, "home")]
            cases.append((name, len(data), option, refused, folder))

    failures = 0
    for name, size, option, refused, folder in cases:
        run = subprocess.run([host, "start"] + option + other_build, capture_output=True, timeout=600)
        # Lines logged before the usage log starts go to standard error.
        out = run.stdout.decode("utf-8", "replace") + "\n== stderr\n" + run.stderr.decode("utf-8", "replace")
        with open(os.path.join(folder, "output.txt"), "w") as f:
            f.write(out)
        found = re.search(r"start_ms=([0-9.]+)", out)
        ms = float(found.group(1)) if found else -1.0
        problems = []
        if run.returncode != 0:
            problems.append("exit %d" % run.returncode)
        if not found:
            problems.append("no start time")
        elif ms > limit_ms:
            problems.append("slow start")
        if refused is not None and refused not in out:
            problems.append("no log line \"%s\"" % refused)
        if "forged line" in out and "\nState: forged line" in out:
            problems.append("a forged log line")
        failures += bool(problems)
        print("%-28s %10d bytes  start %8.1f ms  %s" % (name, size, ms, "; ".join(problems) or "ok"))

    print("%d of %d cases failed; inputs and outputs in %s" % (failures, len(cases), work) if keep or failures
          else "%d cases, all ok" % len(cases))
    if not keep and not failures:
        shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
