"""Generated objects whose pixels are known, for bench/run-objects.sh.

objects.tif: PAGES pages of 1024 x 1024 grey, dark discs, ellipses and squares of radius 1 to
25 (grey 20 to 110 with noise, never above 120) on a noisy ground (150 to 230, never below 130),
six pixels or more apart, so that no two are outlined as one; some cut by the image's edge. truth.csv: for
every object its page, true pixel count, centroid (pixel centres at their column and row), mean
grey, whether a pixel lies on the first or last row or column, and its radius.
deep.tif: two 16-bit pages of 512 x 512 on a ground of 20000 to 30000 with objects of 2000 (page
0) and 4000 (page 1); deep_truth.csv as truth.csv.
"""
import sys

import cv2
import numpy as np


def draw(shape, radius, centre, angle, size):
    """The object's pixels as a boolean image of `size` (it may be cut by the edge), and the
    window of the image that holds them with a margin of 8 pixels (y0, y1, x0, x1)."""
    h, w = size
    x, y = centre
    y0, y1 = max(0, y - radius - 8), min(h, y + radius + 9)
    x0, x1 = max(0, x - radius - 8), min(w, x + radius + 9)
    m = np.zeros((y1 - y0, x1 - x0), np.uint8)
    lx, ly = x - x0, y - y0
    if shape == "square":  # side radius: 1 x 1, 2 x 2 and up
        m[max(ly, 0):max(ly + radius, 0), max(lx, 0):max(lx + radius, 0)] = 1
    elif shape == "disc":
        cv2.circle(m, (lx, ly), radius, 1, cv2.FILLED, cv2.LINE_8)
    else:
        cv2.ellipse(m, (lx, ly), (radius, max(1, radius // 2)), angle, 0, 360, 1, cv2.FILLED, cv2.LINE_8)
    return m.astype(bool), (y0, y1, x0, x1)


def page(rng, size, deep, level=None):
    h, w = size
    if deep:
        ground = rng.normal(25000, 1500, size).clip(20000, 30000)
    else:
        ground = cv2.GaussianBlur(rng.integers(150, 231, size=size).astype(np.float32), (0, 0), 1.5)
        ground = (ground + rng.normal(0, 6, size)).clip(130, 255)
    image = ground.copy()
    taken = np.zeros(size, bool)
    rows = []
    count = 60 if deep else 140
    tries = 0
    while len(rows) < count and tries < 20000:
        tries += 1
        radius = int(rng.integers(1, 26))
        shape = ["disc", "ellipse", "square"][int(rng.integers(0, 3))] if radius > 2 else "square"
        if shape == "square" and radius > 4:
            shape = "disc"
        # One in eight reaches over an edge.
        over = rng.random() < 0.125
        lo = -radius // 2 if over else radius + 2
        x = int(rng.integers(lo, w - lo))
        y = int(rng.integers(lo, h - lo))
        if not over and (x < radius + 2 or y < radius + 2 or x > w - radius - 3 or y > h - radius - 3):
            continue
        local, (y0, y1, x0, x1) = draw(shape, radius, (x, y), float(rng.integers(0, 180)), size)
        if not local.any():
            continue
        grown = cv2.dilate(local.astype(np.uint8), np.ones((13, 13), np.uint8)).astype(bool)
        if (grown & taken[y0:y1, x0:x1]).any():
            continue
        pixels = np.zeros(size, bool)
        pixels[y0:y1, x0:x1] = local
        taken[y0:y1, x0:x1] |= local
        window = image[y0:y1, x0:x1]
        if deep:
            window[local] = level
        else:
            grey = int(rng.integers(20, 111))
            window[local] = (grey + rng.normal(0, 4, int(local.sum()))).clip(0, 120)
        ys, xs = np.nonzero(pixels)
        rows.append([radius, shape, int(local.sum()), xs.mean(), ys.mean(), 0.0,
                     int(xs.min() == 0 or ys.min() == 0 or xs.max() == w - 1 or ys.max() == h - 1), (y0, y1, x0, x1, local)])
    image = np.rint(image).astype(np.uint16 if deep else np.uint8)
    for r in rows:
        y0, y1, x0, x1, local = r.pop()
        r[5] = float(image[y0:y1, x0:x1][local].mean())
    return image, rows


def write(path, truth_path, pages, truth):
    if not cv2.imwritemulti(path, pages, [cv2.IMWRITE_TIFF_COMPRESSION, 1]):
        sys.exit(f"cannot write {path}")
    h, w = pages[0].shape
    with open(truth_path, "w") as f:
        f.write("page,radius,shape,area_px,centroid_x_px,centroid_y_px,mean,touches_edge,width,height\n")
        for p, rows in enumerate(truth):
            for radius, shape, area, cx, cy, mean, edge in rows:
                f.write(f"{p},{radius},{shape},{area},{cx:.6f},{cy:.6f},{mean:.6f},{edge},{w},{h}\n")


def main():
    folder, n = sys.argv[1], int(sys.argv[2])
    rng = np.random.default_rng(25)
    made = [page(rng, (1024, 1024), False) for _ in range(n)]
    write(f"{folder}/objects.tif", f"{folder}/truth.csv", [m[0] for m in made], [m[1] for m in made])
    made = [page(rng, (512, 512), True, level) for level in (2000, 4000)]
    write(f"{folder}/deep.tif", f"{folder}/deep_truth.csv", [m[0] for m in made], [m[1] for m in made])


main()
