#!/usr/bin/env python3
# link-edges.py BUILD_DIR TARGET [PATTERN]
#
# Which objects of a target's static link reach the renderer, and through
# which symbol. Simulates the link from the target's own objects (ninja's link
# command, nm of every archive member): an archive member joins when an
# object already in references a symbol it defines, as the linker does. Prints
# every object in the link that references a symbol matching PATTERN (a
# regular expression over mangled names, default: members of TovrinRenderer)
# with the chain of first references that brought it in - the edges to cut.
# A linker map (-Wl,-Map) shows only the first of these chains.
import collections
import os
import re
import subprocess
import sys

if len(sys.argv) < 3:
    sys.exit("usage: link-edges.py BUILD_DIR TARGET [PATTERN]")
build, target = sys.argv[1], sys.argv[2]
pattern = re.compile(sys.argv[3] if len(sys.argv) > 3 else r"14TovrinRenderer")
command = subprocess.run(["ninja", "-C", build, "-t", "commands", target], capture_output=True, text=True,
                         check=True).stdout.strip().split("\n")[-1]
inputs = list(dict.fromkeys(t for t in command.split() if t.endswith((".a", ".o"))))
defined, undefined, order = {}, {}, []
for path in inputs:
    listing = subprocess.run(["nm", "-A", os.path.join(build, path)], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        m = re.match(r"^(.*?):\s*[0-9a-f]*\s+([A-Za-z])\s+(\S+)$", line)
        if not m:
            continue
        key, kind, symbol = m.groups()
        if key not in defined:
            defined[key], undefined[key] = set(), set()
            order.append(key)
        if kind == "U":
            undefined[key].add(symbol)
        elif kind in "TDBRVWuGS":
            defined[key].add(symbol)
definer = collections.defaultdict(list)
for key in order:
    for symbol in defined[key]:
        definer[symbol].append(key)
roots = [k for k in order if ".a:" not in k]
included, why, queue = set(roots), {}, list(roots)
while queue:
    key = queue.pop(0)
    for symbol in sorted(undefined[key]):
        owners = definer.get(symbol)
        if not owners or any(o in included for o in owners):
            continue
        included.add(owners[0])
        why[owners[0]] = (key, symbol)
        queue.append(owners[0])


def demangle(symbol):
    return subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip()


def name(key):
    return key.rsplit(":", 1)[-1] if ".a:" in key else os.path.basename(key)


for key in sorted(included, key=name):
    hits = sorted(s for s in undefined[key] if pattern.search(s))
    if not hits:
        continue
    chain, at = [], key
    while at in why:
        parent, symbol = why[at]
        chain.append(f"{name(parent)} ({demangle(symbol)[:70]})")
        at = parent
    print(f"{name(key)}: {len(hits)} references, e.g. {demangle(hits[0])[:70]}")
    for link in chain:
        print(f"    <- {link}")
