"""Compares tables of measured objects with the truth of bench/objects_data.py.

objects_compare.py TRUTH.csv NAME=TABLE.csv[:ij] ...
Each table's rows are matched to the true objects of the same page by centroid (the nearest
within 2 pixels; ImageJ's centroids, marked ':ij', have pixel centres at +0.5 and pages from 1).
Prints, per table and radius class, the objects found, the median and largest area error
against the true pixel count, the largest mean error, and the edge flags that are wrong; then,
when an ImageJ table is given, perimeter and circularity of each other table against ImageJ's
on the objects both found.
"""
import sys

import numpy as np
import pandas as pd


def load(named_path, w, h):
    name, path = named_path.split("=", 1)
    imagej = path.endswith(":ij")
    path = path[:-3] if imagej else path
    t = pd.read_csv(path)
    if imagej:
        t = pd.DataFrame({
            "page": t["Slice"] - 1, "x": t["X"] - 0.5, "y": t["Y"] - 0.5, "area": t["Area"], "mean": t["Mean"],
            "perimeter": t["Perim."], "circularity": t["Circ."],
            "edge": ((t["BX"] == 0) | (t["BY"] == 0) | (t["BX"] + t["Width"] == w) | (t["BY"] + t["Height"] == h)).astype(int),
            "sd": t["StdDev"], "median": t["Median"], "min": t["Min"], "max": t["Max"], "intden": t["RawIntDen"],
            "box_x": t["BX"], "box_y": t["BY"], "box_w": t["Width"], "box_h": t["Height"],
            "major": t["Major"], "minor": t["Minor"], "angle": t["Angle"], "feret": t["Feret"],
            "ar": t["AR"], "round": t["Round"], "solidity": t["Solidity"],
        })
    else:
        for c in t.columns:
            assert pd.api.types.is_numeric_dtype(t[c]), f"{path}: column {c} is not numeric"
        t = pd.DataFrame({
            "page": t["image"], "x": t["centroid_x_px"], "y": t["centroid_y_px"], "area": t["area_px"],
            "mean": t["mean"], "perimeter": t["perimeter_px"], "circularity": t["circularity"],
            "edge": t["touches_edge"],
            "sd": t["sd"], "median": t["median"], "min": t["min"], "max": t["max"], "intden": t["integrated_density"],
            "box_x": t["box_x_px"], "box_y": t["box_y_px"], "box_w": t["box_width_px"], "box_h": t["box_height_px"],
            "major": t["major_axis_px"], "minor": t["minor_axis_px"], "angle": t["angle_deg"], "feret": t["feret_px"],
            "ar": t["aspect_ratio"], "round": t["roundness"], "solidity": t["solidity"],
        })
    return name, imagej, t


def match(truth, table):
    """Index of the matched row of `table` for each true object, or -1."""
    found = np.full(len(truth), -1)
    for page, objects in truth.groupby("page"):
        rows = table[table["page"] == page]
        if rows.empty:
            continue
        xy = rows[["x", "y"]].to_numpy()
        for i, o in objects.iterrows():
            d = np.hypot(xy[:, 0] - o["centroid_x_px"], xy[:, 1] - o["centroid_y_px"])
            k = int(np.argmin(d))
            if d[k] <= 2:
                found[i] = rows.index[k]
    return found


def main():
    truth = pd.read_csv(sys.argv[1])
    tables = [load(a, truth["width"][0], truth["height"][0]) for a in sys.argv[2:]]
    classes = [("r 1-5", 1, 5), ("r 6-12", 6, 12), ("r 13-25", 13, 25), ("all", 1, 25)]
    print("table      radius    found        area err median / max   mean err max  edge wrong  extra rows")
    matched = {}
    for name, _, t in tables:
        found = match(truth, t)
        matched[name] = found
        extra = len(t) - len(set(found[found >= 0]))
        for label, lo, hi in classes:
            sel = (truth["radius"] >= lo) & (truth["radius"] <= hi)
            f = found[sel]
            ok = f >= 0
            tr = truth[sel][ok]
            rows = t.loc[f[ok]]
            err = (rows["area"].to_numpy() - tr["area_px"].to_numpy()) / tr["area_px"].to_numpy() * 100
            merr = np.abs(rows["mean"].to_numpy() - tr["mean"].to_numpy())
            edge = int((rows["edge"].to_numpy() != tr["touches_edge"].to_numpy()).sum())
            print(f"{name:10s} {label:8s} {ok.sum():5d}/{sel.sum():<5d} {np.median(err) if len(err) else 0:+8.2f} % "
                  f"{np.max(np.abs(err)) if len(err) else 0:8.2f} %   {merr.max() if len(merr) else 0:8.3f}"
                  f"   {edge:6d}     {extra if label == 'all' else '':}")
    ij = [n for n, imagej, _ in tables if imagej]
    if not ij:
        return
    columns(truth, tables, matched, ij[0])
    ijt = dict((n, t) for n, _, t in tables)[ij[0]]
    print(f"\nagainst {ij[0]} on the objects both found: perimeter and circularity, relative difference")
    print("table      radius     n   perim median   perim max |   circ median   circ max")
    for name, imagej, t in tables:
        if imagej:
            continue
        for label, lo, hi in classes:
            sel = ((truth["radius"] >= lo) & (truth["radius"] <= hi)).to_numpy()
            both = sel & (matched[name] >= 0) & (matched[ij[0]] >= 0)
            a = t.loc[matched[name][both]]
            b = ijt.loc[matched[ij[0]][both]]
            dp = (a["perimeter"].to_numpy() - b["perimeter"].to_numpy()) / b["perimeter"].to_numpy() * 100
            dc = (a["circularity"].to_numpy() - b["circularity"].to_numpy()) / b["circularity"].to_numpy() * 100
            print(f"{name:10s} {label:8s} {both.sum():5d} {np.median(dp):+10.2f} % {np.max(np.abs(dp)):9.2f} % | "
                  f"{np.median(dc):+10.2f} % {np.max(np.abs(dc)):9.2f} %")


def columns(truth, tables, matched, ij):
    """Every shared column against ImageJ's on the objects both found."""
    ijt = dict((n, t) for n, _, t in tables)[ij]
    print(f"\nevery column against {ij}: objects differing (beyond 1e-4 relative, angles modulo 180), largest difference")
    names = ["x", "y", "box_x", "box_y", "box_w", "box_h", "mean", "sd", "median", "min", "max", "intden",
             "major", "minor", "angle", "feret", "ar", "round", "solidity", "perimeter", "circularity"]
    for name, imagej, t in tables:
        if imagej:
            continue
        both = (matched[name] >= 0) & (matched[ij] >= 0)
        a, b = t.loc[matched[name][both]], ijt.loc[matched[ij][both]]
        cells = []
        for c in names:
            d = a[c].to_numpy() - b[c].to_numpy()
            if c == "angle":
                d = (d + 90) % 180 - 90
            off = np.abs(d) > 1e-4 * np.maximum(1, np.abs(b[c].to_numpy()))
            cells.append(f"{c} {off.sum()} ({np.abs(d).max():.3g})")
        print(f"{name:10s} n={both.sum()}: " + ", ".join(cells))


main()
