#!/usr/bin/env python3
"""Writes the conversion benchmark's models: a closed, bumpy, textured blob of 10,000 triangles,
a branching coral of thin textured tubes (about 100,000 triangles), whose dense, thin features
convert to about as many blocks as a real model of that kind, and a round head of 10,000
triangles that fills its box as a bust does, with a grainy skin texture, about 600,000 blocks at
380 like a real head.

    tools/bench-model/generate.py [OUTPUT_FOLDER]   (default: bench/data)

writes organic_blob.obj (positions, texture coordinates, normals, one material), organic_blob.mtl
and organic_blob.png (512 x 512 RGB), branching_coral.obj with branching_coral.mtl (which shows
the blob's texture), and round_head.obj, round_head.mtl and round_head.png. The output depends
only on this script: numbers are written with six decimals, the tree's choices come from an
integer generator and the image pixels are computed in integers, so every run writes the same
bytes.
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


HEAD_AXES = (0.86, 1.0, 0.94)


def head_point(ring, segment):
    """A round head: near a sphere, so that it fills its box as a bust or a head does, with a
    brow, a nose, ears and a finer skin of bumps."""
    theta = math.pi * ring / RINGS
    phi = 2 * math.pi * (segment % SEGMENTS) / SEGMENTS
    r = (1 + 0.06 * math.sin(4 * theta) * math.cos(3 * phi)
         + 0.03 * math.sin(9 * phi + 3 * theta) + 0.02 * math.cos(13 * theta) * math.sin(7 * phi))
    # Nose and brow to the front (phi = 0), ears to the sides, at mid height.
    front = max(0.0, math.cos(phi)) ** 6
    side = max(0.0, abs(math.sin(phi))) ** 12
    r += 0.16 * front * math.exp(-((theta - 1.75) / 0.22) ** 2)
    r += 0.07 * front * math.exp(-((theta - 1.25) / 0.12) ** 2)
    r += 0.12 * side * math.exp(-((theta - 1.6) / 0.2) ** 2)
    return (HEAD_AXES[0] * r * math.sin(theta) * math.cos(phi), HEAD_AXES[1] * r * math.cos(theta),
            HEAD_AXES[2] * r * math.sin(theta) * math.sin(phi))


def write_obj(folder, name=NAME, point=surface_point, title="organic blob", axes=None):
    lines = ["# A generated %s for the conversion benchmark (tools/bench-model)." % title,
             "mtllib %s.mtl" % name, "o " + name.split("_")[-1]]
    # Vertices: the two poles, then RINGS - 1 rings of SEGMENTS points.
    points = [point(0, 0)]
    for ring in range(1, RINGS):
        for segment in range(SEGMENTS):
            points.append(point(ring, segment))
    points.append(point(RINGS, 0))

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
    # Vertex normals: those of the ellipsoid of the shape's proportions through the point.
    for index, p in enumerate(points):
        if axes is None:
            length = math.sqrt(p[0] * p[0] + (p[1] / 1.69) ** 2 + (p[2] / 0.64) ** 2) or 1
            lines.append("vn %.6f %.6f %.6f" % (p[0] / length, p[1] / 1.69 / length,
                                                p[2] / 0.64 / length))
        else:
            n = [p[k] / (axes[k] * axes[k]) for k in range(3)]
            length = math.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) or 1
            lines.append("vn %.6f %.6f %.6f" % (n[0] / length, n[1] / length, n[2] / length))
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
    with open(os.path.join(folder, name + ".obj"), "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def write_mtl(folder, name=NAME, whose="The blob's one material", texture=NAME):
    text = ("# %s (tools/bench-model).\n"
            "newmtl skin\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n"
            "map_Kd %s.png\n" % (whose, texture))
    with open(os.path.join(folder, name + ".mtl"), "w", newline="\n") as out:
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


def head_texel(x, y):
    """A head's skin as a photograph gives it, all in integers: hair above, skin below, and a
    grain that differs from texel to texel, so that neighbouring blocks take different ones."""
    h = (x * 73856093) ^ (y * 19349663)
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    grain = [((h >> shift) & 63) - 32 for shift in (0, 8, 16)]
    if y < TEXTURE_SIZE * 3 // 10:
        base = (70, 48, 30)  # hair
    else:
        base = (214, 168, 136)  # skin
        # Cheeks and lips redder toward the front (the texture's left and right edges, the seam at
        # the face's middle), shade toward the neck.
        if min(x, TEXTURE_SIZE - x) < TEXTURE_SIZE // 8 and y > TEXTURE_SIZE * 6 // 10:
            base = (196, 120, 110)
        shade = 256 - (64 * max(0, y - TEXTURE_SIZE * 3 // 4)) // (TEXTURE_SIZE // 4)
        base = tuple(value * shade // 256 for value in base)
    return bytes(max(0, min(255, base[k] + grain[k])) for k in range(3))


def write_png(folder, name=NAME, pixel=texel):
    rows = bytearray()
    for y in range(TEXTURE_SIZE):
        rows.append(0)
        for x in range(TEXTURE_SIZE):
            rows += pixel(x, y)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", TEXTURE_SIZE, TEXTURE_SIZE, 8, 2, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
           chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    with open(os.path.join(folder, name + ".png"), "wb") as out:
        out.write(png)


HEAD = "round_head"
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
    write_obj(folder, HEAD, head_point, "round head", HEAD_AXES)
    write_mtl(folder, HEAD, "The head's one material", HEAD)
    write_png(folder, HEAD, head_texel)


if __name__ == "__main__":
    main()
