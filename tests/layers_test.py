#!/usr/bin/env python3
"""The layers run one way: no unit includes one of a higher layer, and no two
units (a header with its source file) use each other, directly or through
others. The layers, from the ground up, are those doc/layout.md names.
An output knows the log and the tariff only through the record it is handed
and the end of the log (its counts of the checks among them), and the run's
settings only through its name and the run's facts. No unit below the frame
includes the settings: the frame hands each what it uses."""
import re
import sys
from pathlib import Path

root = Path(sys.argv[1])
layers = [
    ["src/bytes", "src/process", "include"],
    ["src/settings", "src/console", "src/clock"],
    ["src/tariff", "src/stats"],
    ["src/usage_log"],
    ["src/outputs"],
    ["src/frame"],
]
rank = {folder: i for i, group in enumerate(layers) for folder in group}
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(path):
    rel = path.relative_to(root).with_suffix("")
    return str(rel)


def resolve(name):
    for base in (root / "src", root / "include"):
        if (base / name).exists():
            return base / name
    return None


units = {}
for path in list((root / "src").rglob("*.[ch]*")) + list((root / "include").rglob("*.h")):
    uses = units.setdefault(unit_of(path), set())
    for name in include.findall(path.read_text(errors="replace")):
        target = resolve(name)
        if target is not None and unit_of(target) != unit_of(path):
            uses.add(unit_of(target))

faults = []
for unit, uses in sorted(units.items()):
    own = rank[str(Path(unit).parent)]
    for used in sorted(uses):
        if rank[str(Path(used).parent)] > own:
            faults.append(f"{unit} includes {used}, a layer above it")

# A circle of units: depth-first search for a path back to where it began.
state = {}


def visit(unit, trail):
    state[unit] = "open"
    for used in sorted(units.get(unit, ())):
        if state.get(used) == "open":
            faults.append("units use each other: " + " -> ".join(trail[trail.index(used):] + [used]))
        elif used not in state:
            visit(used, trail + [used])
    state[unit] = "done"


for unit in sorted(units):
    if unit not in state:
        visit(unit, [unit])

# What an output may use of the log's and the tariff's units.
record = {"src/usage_log/call_output", "src/usage_log/call_record", "src/usage_log/log_end",
          "src/usage_log/connect"}
for unit, uses in sorted(units.items()):
    if not unit.startswith("src/outputs/"):
        continue
    for used in sorted(uses):
        if used.startswith(("src/usage_log/", "src/tariff/")) and used not in record:
            faults.append(f"{unit} includes {used}: an output is handed the record, not the log")
        # Its name and the range of days come from the run, not the settings.
        if used == "src/settings/settings":
            faults.append(f"{unit} includes {used}: an output is handed what it needs of the settings")

# The run's settings are the frame's to hand down: no unit below it sees
# them whole.
for unit, uses in sorted(units.items()):
    if unit.startswith("src/frame/") or unit == "src/settings/settings":
        continue
    if "src/settings/settings" in uses:
        faults.append(f"{unit} includes src/settings/settings: it is given what it uses of the run's settings")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
