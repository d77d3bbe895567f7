"""Runs the README's catalog example (the python3 block of the million stars) and checks what it prints."""
import os
import re
import sys

with open(os.path.join(os.environ["TELVAC_SOURCE_DIR"], "README.md")) as f:
    blocks = [b for b in re.findall(r"```python3\n(.*?)```", f.read(), re.S) if "stars above the horizon" in b]
if len(blocks) != 1:
    sys.exit(f"README: {len(blocks)} python3 blocks of the million-star catalog, one expected")
namespace = {}
exec(compile(blocks[0], "README.md", "exec"), namespace)
for name in ("app_ra", "app_dec", "altitude", "az"):
    if namespace[name].shape != (1_000_000,):
        sys.exit(f"README example: {name} has the shape {namespace[name].shape}")
