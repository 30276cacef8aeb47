#!/usr/bin/env python3
"""Draws the benchmark's chart as SVG: MB/s per operation (1 MiB, 16-byte key)
for our plug-in on every path, the 32-bit DLL under Wine, and every peer.

  bench/chart.py --csv MEDIANS.csv [--dll DLL_RESULTS] [--summary OUTPUT] -o CHART.svg

MEDIANS.csv is what orvserpent_bench --csv writes; DLL_RESULTS the lines
"PATH OPERATION BYTES X86_64_PLUGIN X86_64_KERNEL DLL_PLUGIN DLL_KERNEL" that
bench/run.sh measures (the DLL drawn both through the host and its kernel
alone, every operation); OUTPUT the bench's
printed output, whose "machine:" and peer lines name the machine and the
peers' paths. Only the standard library: matplotlib is not at hand here.
"""

import argparse
import csv
import html
import sys

OPERATIONS = ["ECB encrypt", "ECB decrypt", "CBC encrypt", "CBC decrypt"]
PEERS = ["libgcrypt", "nettle", "Botan 2", "Crypto++"]
OURS_COLOURS = ["#1f4e9c", "#3f7fd0", "#7fb0ea", "#b9d4f5", "#dbe8fa"]
DLL_COLOURS = ["#b3541e", "#e07b39", "#f2ab72", "#f8d0ad"]
DLL_KERNEL_COLOURS = ["#6b2f0f", "#9c4a1c", "#c77a45", "#dea27a"]
PEER_COLOURS = ["#4d4d4d", "#7a7a7a", "#a3a3a3", "#c9c9c9"]
KEY_BYTES = "16"
SIZE = str(1 << 20)


def read_medians(path):
    """{(operation, column): (title, MB/s)} for 1 MiB with a 16-byte key."""
    found = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            if row["kind"] != "MBps" or row["key_bytes"] != KEY_BYTES or row["bytes"] != SIZE:
                continue
            found[(row["operation"], row["column"])] = (row["title"], float(row["value"]))
    return found


def read_dll(path):
    """{path: {"plug-in" | "kernel": {operation: MB/s}}} at 1 MiB, the DLL's side,
    paths in the file's order."""
    result = {}
    if not path:
        return result
    with open(path) as f:
        for line in f:
            fields = line.split()
            if line.startswith("#") or len(fields) != 7 or fields[2] != SIZE:
                continue
            operation = fields[1].replace("-", " ")
            sides = result.setdefault(fields[0], {"plug-in": {}, "kernel": {}})
            for side, cell in (("plug-in", fields[5]), ("kernel", fields[6])):
                if cell != "-":
                    sides[side][operation] = float(cell)
    return result


def read_summary(path):
    """The machine line and what each peer reports, from the bench output."""
    machine, peers = "", {}
    if not path:
        return machine, peers
    in_peers = False
    with open(path) as f:
        for line in f:
            if line.startswith("machine: "):
                machine = line[len("machine: "):].strip()
            elif line.startswith("peers, as each library reports itself"):
                in_peers = True
            elif in_peers and line.startswith("  "):
                name = next((p for p in PEERS if line.strip().startswith(p)), None)
                if name:
                    peers[name] = line.strip()[len(name):].strip()
            else:
                in_peers = False
    return machine, peers


def series_list(medians, dll, peer_paths):
    """[(label, colour, {operation: MB/s})] in drawing order."""
    # Widest path first: the order the bench lists its core columns in.
    paths = []
    for (_, column) in medians:
        if column.startswith("core@") and column[len("core@"):] not in paths:
            paths.append(column[len("core@"):])
    pinned = [f"plugin@{p}" for p in paths if any(c == f"plugin@{p}" for (_, c) in medians)]
    series = []
    if pinned:
        for i, column in enumerate(pinned):
            path = column[len("plugin@"):]
            values = {op: medians[(op, column)][1] for op in OPERATIONS if (op, column) in medians}
            series.append((f"ours, plug-in [{path}]", OURS_COLOURS[i % len(OURS_COLOURS)], values))
    else:
        values = {op: medians[(op, "plugin")][1] for op in OPERATIONS if (op, "plugin") in medians}
        series.append(("ours, plug-in", OURS_COLOURS[0], values))
    for i, (path, sides) in enumerate(dll.items()):
        if sides["plug-in"]:
            series.append((f"ours, 32-bit DLL under Wine, plug-in [{path}]",
                           DLL_COLOURS[i % len(DLL_COLOURS)], sides["plug-in"]))
    for i, (path, sides) in enumerate(dll.items()):
        if sides["kernel"]:
            series.append((f"ours, 32-bit DLL under Wine, kernel alone [{path}]",
                           DLL_KERNEL_COLOURS[i % len(DLL_KERNEL_COLOURS)], sides["kernel"]))
    for i, peer in enumerate(PEERS):
        values = {op: medians[(op, peer)][1] for op in OPERATIONS if (op, peer) in medians}
        if values:
            label = peer + (f" ({peer_paths[peer]})" if peer in peer_paths else "")
            series.append((label, PEER_COLOURS[i % len(PEER_COLOURS)], values))
    return series


def nice_ceiling(value):
    """The axis top at or above `value` and its tick step, both round numbers."""
    step = 1
    while step * 10 <= value:
        step *= 10
    for top, tick in ((1, 0.2), (1.2, 0.2), (1.5, 0.25), (2, 0.4), (2.5, 0.5), (3, 0.5),
                      (4, 0.5), (5, 1), (6, 1), (8, 1), (10, 2)):
        if top * step >= value:
            return top * step, tick * step
    return 10 * step, 2 * step


def short_label(label, limit=70):
    """A peer's self-report can be a long feature list; keep its SIMD part."""
    if len(label) <= limit or ": " not in label:
        return label
    head, features = label.split(": ", 1)
    closing = ")" if features.endswith(")") else ""
    kept = [w for w in features.rstrip(")").split()
            if any(k in w for k in ("avx", "sse", "neon"))]
    return f"{head}: {' '.join(kept)}, among others{closing}"


def draw(series, machine):
    width, left, right, top = 980, 70, 20, 70
    plot_h = 300
    legend_line = 18
    legend_h = legend_line * len(series) + 10
    height = top + plot_h + 40 + legend_h
    plot_w = width - left - right
    top_value = max((v for _, _, vals in series for v in vals.values()), default=1.0)
    ceiling, tick = nice_ceiling(top_value * 1.05)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{left}" y="24" font-size="15" font-weight="bold">Serpent throughput, '
           f'1 MiB, 16-byte key (MB/s, higher is better)</text>',
           f'<text x="{left}" y="44" fill="#444">{html.escape(machine or "machine not named")}'
           f'</text>']
    y0 = top + plot_h
    value = 0.0
    while value <= ceiling + 1e-9:
        y = y0 - plot_h * value / ceiling
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{width - right}" y2="{y:.1f}" '
                   f'stroke="#e3e3e3"/>')
        out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" text-anchor="end">{value:.0f}</text>')
        value += tick
    group_w = plot_w / len(OPERATIONS)
    bar_w = min(22.0, (group_w - 20) / max(1, len(series)))
    for g, op in enumerate(OPERATIONS):
        # Only the series measured for this operation, packed side by side.
        present = [(label, colour, values) for (label, colour, values) in series if op in values]
        gx = left + g * group_w + (group_w - bar_w * len(present)) / 2
        for i, (label, colour, values) in enumerate(present):
            h = plot_h * values[op] / ceiling
            x = gx + i * bar_w
            out.append(f'<rect x="{x:.1f}" y="{y0 - h:.1f}" width="{bar_w - 2:.1f}" '
                       f'height="{h:.1f}" fill="{colour}"><title>{html.escape(label)}, {op}: '
                       f'{values[op]:.0f} MB/s</title></rect>')
            out.append(f'<text x="{x + (bar_w - 2) / 2:.1f}" y="{y0 - h - 3:.1f}" font-size="9" '
                       f'text-anchor="middle">{values[op]:.0f}</text>')
        out.append(f'<text x="{left + (g + 0.5) * group_w:.1f}" y="{y0 + 18}" '
                   f'text-anchor="middle" font-weight="bold">{op}</text>')
    out.append(f'<line x1="{left}" y1="{y0}" x2="{width - right}" y2="{y0}" stroke="#333"/>')
    ly = y0 + 40
    for i, (label, colour, _) in enumerate(series):
        y = ly + i * legend_line
        out.append(f'<rect x="{left}" y="{y - 10}" width="12" height="12" fill="{colour}"/>')
        out.append(f'<text x="{left + 18}" y="{y}">{html.escape(short_label(label))}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--csv", required=True)
    parser.add_argument("--dll")
    parser.add_argument("--summary")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    medians = read_medians(args.csv)
    if not medians:
        sys.exit(f"{args.csv}: no 1 MiB, 16-byte-key medians to draw")
    machine, peer_paths = read_summary(args.summary)
    svg = draw(series_list(medians, read_dll(args.dll), peer_paths), machine)
    with open(args.output, "w") as f:
        f.write(svg)
    print(f"chart written to {args.output}")


if __name__ == "__main__":
    main()
