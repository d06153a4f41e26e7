#!/usr/bin/env python3
"""Sums up where the windows of the X-server step ended, one row a window and
one column a configuration: the places seen over every start (their count
when a window stood at more than one) and whether it was whole each time.

    python3 scripts/x-places.py [build/x-tests/places.txt] [--only "first start"]

A window named alike more than once in a start (two forms titled the same)
is told apart by its turn in that start: "#2" the second one.
"""
import collections
import re
import sys

LINE = re.compile(r"^start (\d+) \[ place \] (\S+) (.*?) \| (.*?) \| (\w+)\s*$")


def main(argv):
    path, only = "build/x-tests/places.txt", None
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--only" and args:
            only = args.pop(0)
        else:
            path = arg
    seen = collections.defaultdict(lambda: collections.defaultdict(list))
    order, configurations = [], []
    turns = collections.Counter()
    with open(path, "rb") as lines:
        for raw in lines:
            # The windows' titles are in the program's code page.
            try:
                line = raw.decode("utf-8")
            except UnicodeDecodeError:
                line = raw.decode("cp1252", errors="replace")
            m = LINE.match(line)
            if not m:
                continue
            start, configuration, what, place, whole = m.groups()
            if only and not what.startswith(only):
                continue
            turns[(start, configuration, what)] += 1
            turn = turns[(start, configuration, what)]
            window = what if turn == 1 else f"{what} #{turn}"
            if window not in seen:
                order.append(window)
            if configuration not in configurations:
                configurations.append(configuration)
            seen[window][configuration].append((place, whole == "whole"))
    configurations.sort(key=lambda c: (-int(c.split("x")[0]), "font" in c))
    print("| window | " + " | ".join(configurations) + " |")
    print("|---" * (len(configurations) + 1) + "|")
    for window in order:
        cells = []
        for configuration in configurations:
            runs = seen[window].get(configuration, [])
            if not runs:
                cells.append("-")
                continue
            places = collections.Counter(place for place, _ in runs)
            shown = ", ".join(p if len(places) == 1 else f"{p} ({n})"
                              for p, n in places.most_common())
            off = sum(1 for _, whole in runs if not whole)
            cells.append(f"{shown}: {'whole' if off == 0 else f'OFF {off}/{len(runs)}'}")
        print(f"| {window} | " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
