"""The layers of src/ (src/CMakeLists.txt) hold at the link too: every function or object a
layer's code refers to is defined in the layer itself or in one it builds on (the compile
already refuses an #include of any other folder, but a call through a C header of include/
is seen by every layer).  Each entry of TELVAC_LAYER_EXCEPTIONS must still be needed, and no
source climbs out of its folder with "../".

    check_layers.py BUILD_DIR/layers.txt SRC_DIR NM
"""
import os
import re
import subprocess
import sys


def read_manifest(path):
    layers, exceptions = {}, []
    with open(path) as f:
        for line in f:
            words = line.split()
            if words[:1] == ["layer"]:
                name, sees, objects = words[1], words[3], words[5] if len(words) > 5 else ""
                layers[name] = {"sees": set(sees.split(";")),
                                "objects": [o for o in objects.split(";") if o]}
            elif words[:1] == ["exception"]:
                source, folder = words[1].rsplit(":", 1)
                exceptions.append((source, folder))
    return layers, exceptions


def source_of(obj, layer):
    """The file below src/ an object was compiled from (.../LAYER/NAME.cpp.o)."""
    return layer + "/" + os.path.basename(obj)[: -len(".o")]


def symbols(nm, obj):
    """(strong definitions, references) of an object file."""
    out = subprocess.run([nm, "-P", obj], check=True, capture_output=True, text=True).stdout
    defined, used = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            used.add(name)
        elif kind in "TDBRG":  # not weak (inline functions, templates) and not local
            defined.add(name)
    return defined, used


def demangled(text):
    """text with its C++ names written out (as it is without c++filt)."""
    try:
        return subprocess.run(["c++filt"], input=text, check=True, capture_output=True,
                              text=True).stdout.rstrip("\n")
    except (OSError, subprocess.CalledProcessError):
        return text


def main():
    manifest, src, nm = sys.argv[1:4]
    layers, exceptions = read_manifest(manifest)
    faults = []

    owner = {}
    uses = []
    for layer, info in layers.items():
        if not info["objects"]:
            faults.append(f"layer {layer}: no objects in the manifest")
        for obj in info["objects"]:
            defined, used = symbols(nm, obj)
            for name in defined:
                owner[name] = layer
            uses.append((layer, source_of(obj, layer), used))

    allowed_by_file = {}
    for source, folder in exceptions:
        if source.endswith(".cpp"):
            allowed_by_file.setdefault(source, set()).add(folder)
    for layer, source, used in uses:
        sees = layers[layer]["sees"] | allowed_by_file.get(source, set())
        for name in sorted(used):
            other = owner.get(name)
            if other and other not in sees:
                faults.append(f"{source} (layer {layer}) refers to {name}, defined in {other}: "
                              f"layer {layer} does not build on {other}")

    for source, folder in exceptions:
        with open(os.path.join(src, source), errors="replace") as f:
            text = f.read()
        if not re.search(r'#\s*include\s*"' + re.escape(folder) + "/", text):
            faults.append(f"TELVAC_LAYER_EXCEPTIONS: {source} no longer includes {folder}/: "
                          "delete the entry")

    for root, _, files in os.walk(src):
        for name in files:
            if name.endswith((".cpp", ".hpp", ".inl", ".h")):
                path = os.path.join(root, name)
                with open(path, errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if re.match(r'\s*#\s*include\s*"\.\./', line):
                            faults.append(f"{os.path.relpath(path, src)}:{number}: an include "
                                          "climbs out of its folder with ../")

    for fault in faults:
        print(demangled(fault))
    print(f"{len(layers)} layers, {len(uses)} objects, {len(owner)} definitions, "
          f"{len(exceptions)} exceptions, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
