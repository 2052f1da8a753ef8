#!/usr/bin/env python3
"""Writes the conversion benchmark's models: a closed, bumpy, textured blob of 10,000 triangles,
and a branching coral of thin textured tubes (about 100,000 triangles), whose dense, thin
features convert to about as many blocks as a real model of that kind.

    tools/bench-model/generate.py [OUTPUT_FOLDER]   (default: bench/data)

writes organic_blob.obj (positions, texture coordinates, normals, one material), organic_blob.mtl
and organic_blob.png (512 x 512 RGB), and branching_coral.obj with branching_coral.mtl (which
shows the blob's texture). The output depends only on this script: numbers are written with six
decimals, the tree's choices come from an integer generator and the image pixels are computed in
integers, so every run writes the same bytes.
"""
import math
import os
import struct
import sys
import zlib

SEGMENTS = 100  # around the vertical axis
RINGS = 51  # from the top pole to the bottom pole: 2 * SEGMENTS * (RINGS - 1) triangles
TEXTURE_SIZE = 512
NAME = "organic_blob"


def surface_point(ring, segment):
    theta = math.pi * ring / RINGS
    phi = 2 * math.pi * (segment % SEGMENTS) / SEGMENTS
    r = (1 + 0.22 * math.sin(3 * theta) * math.cos(2 * phi)
         + 0.08 * math.sin(5 * phi + 2 * theta) + 0.05 * math.cos(7 * theta)
         + 0.03 * math.sin(11 * phi) * math.sin(9 * theta))
    return (r * math.sin(theta) * math.cos(phi), 1.3 * r * math.cos(theta),
            0.8 * r * math.sin(theta) * math.sin(phi))


def write_obj(folder):
    lines = ["# A generated organic blob for the conversion benchmark (tools/bench-model).",
             "mtllib %s.mtl" % NAME, "o blob"]
    # Vertices: the two poles, then RINGS - 1 rings of SEGMENTS points.
    points = [surface_point(0, 0)]
    for ring in range(1, RINGS):
        for segment in range(SEGMENTS):
            points.append(surface_point(ring, segment))
    points.append(surface_point(RINGS, 0))

    def vertex(ring, segment):
        if ring == 0:
            return 1
        if ring == RINGS:
            return len(points)
        return 2 + (ring - 1) * SEGMENTS + segment % SEGMENTS

    # Texture coordinates on a (SEGMENTS + 1) x (RINGS + 1) lattice, the seam column doubled.
    def texcoord(ring, segment):
        return 1 + ring * (SEGMENTS + 1) + segment

    for p in points:
        lines.append("v %.6f %.6f %.6f" % p)
    for ring in range(RINGS + 1):
        for segment in range(SEGMENTS + 1):
            lines.append("vt %.6f %.6f" % (segment / SEGMENTS, 1 - ring / RINGS))
    # Vertex normals from the point's neighbours on the sphere-like lattice.
    for index, p in enumerate(points):
        length = math.sqrt(p[0] * p[0] + (p[1] / 1.69) ** 2 + (p[2] / 0.64) ** 2) or 1
        lines.append("vn %.6f %.6f %.6f" % (p[0] / length, p[1] / 1.69 / length,
                                            p[2] / 0.64 / length))
    lines.append("usemtl skin")
    faces = 0

    def face(*corners):
        nonlocal faces
        lines.append("f " + " ".join("%d/%d/%d" % (vertex(r, s), texcoord(r, s), vertex(r, s))
                                     for r, s in corners))
        faces += 1

    for ring in range(RINGS):
        for segment in range(SEGMENTS):
            a, b = (ring, segment), (ring, segment + 1)
            c, d = (ring + 1, segment), (ring + 1, segment + 1)
            if ring == 0:
                face(a, d, c)
            elif ring == RINGS - 1:
                face(a, b, c)
            else:
                face(a, b, d)
                face(a, d, c)
    assert faces == 2 * SEGMENTS * (RINGS - 1)
    with open(os.path.join(folder, NAME + ".obj"), "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def write_mtl(folder):
    text = ("# The blob's one material (tools/bench-model).\n"
            "newmtl skin\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n"
            "map_Kd %s.png\n" % NAME)
    with open(os.path.join(folder, NAME + ".mtl"), "w", newline="\n") as out:
        out.write(text)


def texel(x, y):
    """A skin of soft colour bands with spots and fine stripes, all in integers."""
    # Bands: a hue walk along x, brightness along y.
    band = (x * 6 * 256) // TEXTURE_SIZE
    part, frac = band // 256, band % 256
    corners = [(200, 60, 40), (230, 170, 50), (90, 160, 60), (40, 120, 170), (120, 70, 160),
               (210, 90, 140), (200, 60, 40)]
    c0, c1 = corners[part], corners[part + 1]
    rgb = [(c0[k] * (256 - frac) + c1[k] * frac) // 256 for k in range(3)]
    shade = 160 + (96 * y) // TEXTURE_SIZE
    rgb = [value * shade // 256 for value in rgb]
    # Spots on a 32-texel lattice, offset per row of spots.
    cx = (x + 16 * ((y // 32) % 2)) % 32 - 16
    cy = y % 32 - 16
    if cx * cx + cy * cy < 40:
        rgb = [255 - value // 2 for value in rgb]
    # Thin dark stripes every 64 texels.
    if (x + y) % 64 < 3:
        rgb = [value // 3 for value in rgb]
    return bytes(rgb)


def write_png(folder):
    rows = bytearray()
    for y in range(TEXTURE_SIZE):
        rows.append(0)
        for x in range(TEXTURE_SIZE):
            rows += texel(x, y)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", TEXTURE_SIZE, TEXTURE_SIZE, 8, 2, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
           chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    with open(os.path.join(folder, NAME + ".png"), "wb") as out:
        out.write(png)


CORAL = "branching_coral"
CORAL_SIDES = 8  # corners round a tube
CORAL_RINGS = 4  # lengthwise pieces of a branch, each a little bent
CORAL_DEPTH = 9  # levels of forks below the trunk


class Draws:
    """A linear congruential generator: the same numbers on every machine."""

    def __init__(self, seed):
        self.state = seed

    def unit(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (self.state >> 11) / float(1 << 53)


def coral_branches():
    """Branches as (start, direction, length, radius), the trunk first, forks depth first."""
    draws = Draws(20261227)
    branches = []

    def grow(start, direction, length, radius, depth):
        branches.append((start, direction, length, radius))
        if depth == CORAL_DEPTH:
            return
        end = tuple(start[k] + direction[k] * length for k in range(3))
        for child in range(2):
            # Turn away from the parent's direction by 25-50 degrees, round it by a drawn angle.
            tilt = math.radians(25 + 25 * draws.unit())
            spin = 2 * math.pi * draws.unit() + child * math.pi
            helper = (1, 0, 0) if abs(direction[0]) < 0.9 else (0, 0, 1)
            side = normalised(cross(direction, helper))
            other = cross(direction, side)
            turned = tuple(direction[k] * math.cos(tilt) +
                           (side[k] * math.cos(spin) + other[k] * math.sin(spin)) * math.sin(tilt)
                           for k in range(3))
            # Upward drift, as corals and trees grow toward the light.
            turned = normalised((turned[0], turned[1] + 0.35, turned[2]))
            grow(end, turned, length * (0.78 + 0.08 * draws.unit()), radius * 0.82, depth + 1)

    grow((0.0, 0.0, 0.0), (0.0, 1.0, 0.0), 0.22, 0.05, 0)
    return branches


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalised(v):
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) or 1
    return (v[0] / length, v[1] / length, v[2] / length)


def write_coral(folder):
    lines = ["# A generated branching coral for the conversion benchmark (tools/bench-model).",
             "mtllib %s.mtl" % CORAL, "o coral", "usemtl skin"]
    vertices = texcoords = 0
    faces = 0
    for number, (start, direction, length, radius) in enumerate(coral_branches()):
        helper = (1, 0, 0) if abs(direction[0]) < 0.9 else (0, 0, 1)
        side = normalised(cross(direction, helper))
        other = cross(direction, side)
        first = vertices + 1
        for ring in range(CORAL_RINGS + 1):
            along = length * ring / CORAL_RINGS
            # A slight wave along the branch, and a taper toward its end.
            bend = 0.08 * radius * math.sin(ring * 1.7 + number)
            r = radius * (1 - 0.15 * ring / CORAL_RINGS)
            for corner in range(CORAL_SIDES):
                angle = 2 * math.pi * corner / CORAL_SIDES
                point = tuple(start[k] + direction[k] * along + side[k] * (r * math.cos(angle) + bend)
                              + other[k] * r * math.sin(angle) for k in range(3))
                lines.append("v %.6f %.6f %.6f" % point)
                vertices += 1
        # The branch takes a strip of the texture, its own column by its number.
        u0 = (number % 64) / 64
        for ring in range(CORAL_RINGS + 1):
            for corner in range(CORAL_SIDES + 1):
                lines.append("vt %.6f %.6f" % (u0 + corner / CORAL_SIDES / 64, ring / CORAL_RINGS))
        base_uv = texcoords + 1
        texcoords += (CORAL_RINGS + 1) * (CORAL_SIDES + 1)

        def v(ring, corner):
            return first + ring * CORAL_SIDES + corner % CORAL_SIDES

        def t(ring, corner):
            return base_uv + ring * (CORAL_SIDES + 1) + corner

        for ring in range(CORAL_RINGS):
            for corner in range(CORAL_SIDES):
                a, b = (ring, corner), (ring, corner + 1)
                c, d = (ring + 1, corner), (ring + 1, corner + 1)
                for tri in ((a, b, d), (a, d, c)):
                    lines.append("f " + " ".join("%d/%d" % (v(*x), t(*x)) for x in tri))
                    faces += 1
        # Caps: a fan over each end ring, so every tube is closed.
        for ring, order in ((0, range(CORAL_SIDES - 1, -1, -1)), (CORAL_RINGS, range(CORAL_SIDES))):
            corners = list(order)
            for k in range(1, CORAL_SIDES - 1):
                tri = ((ring, corners[0]), (ring, corners[k]), (ring, corners[k + 1]))
                lines.append("f " + " ".join("%d/%d" % (v(*x), t(*x)) for x in tri))
                faces += 1
    with open(os.path.join(folder, CORAL + ".obj"), "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    text = ("# The coral's one material: the blob's texture (tools/bench-model).\n"
            "newmtl skin\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n"
            "map_Kd %s.png\n" % NAME)
    with open(os.path.join(folder, CORAL + ".mtl"), "w", newline="\n") as out:
        out.write(text)
    return faces


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "data")
    os.makedirs(folder, exist_ok=True)
    write_obj(folder)
    write_mtl(folder)
    write_png(folder)
    write_coral(folder)


if __name__ == "__main__":
    main()
