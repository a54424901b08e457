#!/usr/bin/python3
"""Makes cell_pages.tif: three 512 x 384 grey pages of cells on a light, unevenly lit ground.

The cells differ in size, shape and brightness, each with a darker nucleus, and every page has
a few touching pairs, so that each tab has something to work on: thresholding into a mask,
tracing, dividing touching pairs, filtering by size, measuring density.

    /usr/bin/python3 samples/make_cell_pages.py [OUTPUT.tif]

Needs Debian's python3-opencv (and numpy). The same seed gives the same file.
"""
import sys

import cv2
import numpy as np

WIDTH, HEIGHT, PAGES = 512, 384, 3


def free_place(rng, placed, radius):
    """A centre whose disc keeps clear of the placed ones and of the border, or None."""
    for _ in range(200):
        x = int(rng.integers(radius + 8, WIDTH - radius - 8))
        y = int(rng.integers(radius + 8, HEIGHT - radius - 8))
        if all(np.hypot(x - px, y - py) > radius + pr + 6 for px, py, pr in placed):
            return x, y
    return None


def draw_cell(page, rng, centre, axes, angle, grey):
    cv2.ellipse(page, centre, axes, angle, 0, 360, grey, cv2.FILLED, cv2.LINE_AA)
    nucleus = (max(2, axes[0] * 2 // 5), max(2, axes[1] * 2 // 5))
    offset = (int(rng.integers(-2, 3)), int(rng.integers(-2, 3)))
    cv2.ellipse(page, (centre[0] + offset[0], centre[1] + offset[1]), nucleus, angle, 0, 360,
                max(0, grey - 35), cv2.FILLED, cv2.LINE_AA)


def make_page(rng):
    # Light ground, brighter towards the top left: a lamp that is not quite centred.
    ys, xs = np.mgrid[0:HEIGHT, 0:WIDTH]
    page = (215 - 25 * (xs + ys) / (WIDTH + HEIGHT)).astype(np.float32)
    cells = np.full((HEIGHT, WIDTH), -1, np.float32)  # grey of the cell layer, -1 where none
    layer = np.zeros((HEIGHT, WIDTH), np.uint8)
    placed = []
    # Touching pairs first: two cells of one kind whose rims overlap a little.
    for _ in range(3):
        r = int(rng.integers(14, 24))
        spot = free_place(rng, placed, 2 * r)
        if spot is None:
            continue
        angle = float(rng.uniform(0, np.pi))
        dx, dy = int(0.85 * r * np.cos(angle)), int(0.85 * r * np.sin(angle))
        grey = int(rng.integers(60, 130))
        for sign in (-1, 1):
            draw_cell(layer, rng, (spot[0] + sign * dx, spot[1] + sign * dy), (r, r), 0, grey)
        placed.append((spot[0], spot[1], 2 * r))
    # Single cells of every size, round to oval, faint to dark.
    for _ in range(22):
        a = int(rng.integers(6, 30))
        b = max(5, int(a * rng.uniform(0.6, 1.0)))
        spot = free_place(rng, placed, a)
        if spot is None:
            continue
        draw_cell(layer, rng, spot, (a, b), float(rng.uniform(0, 180)), int(rng.integers(45, 150)))
        placed.append((spot[0], spot[1], a))
    cells[layer > 0] = layer[layer > 0]
    page = np.where(cells >= 0, cells, page)
    page = cv2.GaussianBlur(page, (5, 5), 1.2)
    page += rng.normal(0, 4, page.shape)
    return np.clip(page, 0, 255).astype(np.uint8)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "cell_pages.tif"
    rng = np.random.default_rng(2026)
    pages = [make_page(rng) for _ in range(PAGES)]
    # Uncompressed, so that every TIFF reader takes it.
    if not cv2.imwritemulti(out, pages, [cv2.IMWRITE_TIFF_COMPRESSION, 1]):
        sys.exit("cannot write " + out)


if __name__ == "__main__":
    main()
