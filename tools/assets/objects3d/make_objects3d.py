#!/usr/bin/env python3
"""Generates the 3D object models and textures of the built-in library and the 3D showcase
picture (standard library only).

    python3 tools/assets/objects3d/make_objects3d.py

writes, deterministically, under scenes/library/objects3d/:
    butterfly_body.x    id 68  body along +z (nose), back towards -y, with antennae
    butterfly_wing.x    id 69  one wing pair in the x-z plane, hinge on the z axis, tip at +x
    butterfly_body.png  id 6   64 x 128, around the body (u) and nose to tail (v)
    butterfly_wing.png  id 67  128 x 128, hinge on the left, nose side up
    clock.x             id 70  a plate 100 x 100 in the x-z plane, 12 o'clock towards +z
    clock_dial.png      id 71  512 x 512, a round dial with a brass bezel (transparent corners)
    clock_hands.png     id 72  32 x 128, a dark hand, tip up
    leaf.x              id 220 a folded, curled leaf 100 long (tip towards +z)
    leaf.png            id 221 128 x 128, an autumn leaf, tip up, stem down
and scenes/showcase/objects3d/garden.png (800 x 450), a garden with a tree and a house wall.

Models are written for the picture's space (x right, y down, z away from the viewer): seen
from the viewer, a front face runs clockwise on the screen. Every model is one mesh with
texture coordinates; the loader recomputes normals.
"""

import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "particles"))
from make_particles import mix, write_png  # noqa: E402  (the shared PNG writer)

LIBRARY = os.path.join(ROOT, "scenes", "library", "objects3d")
SHOWCASE = os.path.join(ROOT, "scenes", "showcase", "objects3d")


# ---------------------------------------------------------------------------------------
# Models

class Mesh:
    def __init__(self):
        self.vertices = []  # (x, y, z, u, v)
        self.faces = []     # (a, b, c), clockwise on screen seen from the viewer

    def vertex(self, x, y, z, u, v):
        self.vertices.append((x, y, z, u, v))
        return len(self.vertices) - 1

    def face(self, a, b, c, outward):
        """Adds a triangle whose front points along `outward` (a direction vector). In the
        picture's space (y down, z away from the viewer) a face seen from its front runs
        clockwise on the screen, so (b - a) x (c - a) points away from its front."""
        pa, pb, pc = (self.vertices[i][:3] for i in (a, b, c))
        ab = [pb[k] - pa[k] for k in range(3)]
        ac = [pc[k] - pa[k] for k in range(3)]
        n = (ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
             ab[0] * ac[1] - ab[1] * ac[0])
        if sum(n[k] * outward[k] for k in range(3)) > 0:
            a, b = b, a
        self.faces.append((a, b, c))

    def write_x(self, path, comment):
        lines = ["xof 0303txt 0032", "// " + comment, "Mesh {",
                 "  %d;" % len(self.vertices)]
        for i, (x, y, z, _, _) in enumerate(self.vertices):
            end = ";" if i == len(self.vertices) - 1 else ","
            lines.append("  %.4f;%.4f;%.4f;%s" % (x, y, z, end))
        lines.append("  %d;" % len(self.faces))
        for i, (a, b, c) in enumerate(self.faces):
            end = ";" if i == len(self.faces) - 1 else ","
            lines.append("  3;%d,%d,%d;%s" % (a, b, c, end))
        lines += ["  MeshTextureCoords {", "    %d;" % len(self.vertices)]
        for i, (_, _, _, u, v) in enumerate(self.vertices):
            end = ";" if i == len(self.vertices) - 1 else ","
            lines.append("    %.4f;%.4f;%s" % (u, v, end))
        lines += ["  }", "}", ""]
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="\n") as out:
            out.write("\n".join(lines))


def body_radius(z):
    """The body's radius at z: abdomen, thorax and head as three ellipsoids."""
    r = 0.0
    for centre, half, radius in ((-13.0, 19.0, 4.2), (12.0, 8.0, 5.6), (24.0, 4.2, 4.0)):
        t = (z - centre) / half
        if abs(t) < 1.0:
            r = max(r, radius * (1.0 - t * t) ** 0.5)
    return r


def butterfly_body():
    mesh = Mesh()
    tail, nose = -32.0, 28.2
    sides = 14
    stations = [tail + (nose - tail) * (0.5 - 0.5 * math.cos(math.pi * i / 40)) for i in range(41)]
    rings = []
    for z in stations[1:-1]:
        r = max(body_radius(z), 0.35)
        ring = []
        for k in range(sides + 1):
            a = 2.0 * math.pi * k / sides
            # Slightly taller than wide, like a real body.
            ring.append(mesh.vertex(r * math.cos(a), -1.1 * r * math.sin(a), z, k / sides,
                                    (nose - z) / (nose - tail)))
        rings.append((z, ring))
    tip = mesh.vertex(0.0, 0.0, nose, 0.5, 0.0)
    end = mesh.vertex(0.0, 0.0, tail, 0.5, 1.0)
    for (z0, r0), (z1, r1) in zip(rings, rings[1:]):
        for k in range(sides):
            mid = [(mesh.vertices[r0[k]][j] + mesh.vertices[r1[k + 1]][j]) / 2 for j in range(3)]
            outward = (mid[0], mid[1], 0.0)
            mesh.face(r0[k], r1[k], r1[k + 1], outward)
            mesh.face(r0[k], r1[k + 1], r0[k + 1], outward)
    for k in range(sides):
        mesh.face(rings[-1][1][k], tip, rings[-1][1][k + 1], (0.0, 0.0, 1.0))
        mesh.face(rings[0][1][k], rings[0][1][k + 1], end, (0.0, 0.0, -1.0))
    # Antennae: thin four-sided tubes from the head, forwards, up and out, with a club.
    for side in (-1.0, 1.0):
        base = (side * 1.2, -2.6, 25.5)
        top = (side * 7.0, -13.0, 40.0)
        tube(mesh, base, top, 0.55, 0.45)
        tube(mesh, top, (top[0] + side * 0.6, top[1] - 1.2, top[2] + 2.6), 1.1, 0.0)
    return mesh


def tube(mesh, a, b, r0, r1):
    """A four-sided tube from a to b, radius r0 to r1 (0 closes it in a point), textured
    with the head's colour."""
    d = [b[k] - a[k] for k in range(3)]
    length = math.sqrt(sum(c * c for c in d))
    d = [c / length for c in d]
    helper = (1.0, 0.0, 0.0) if abs(d[0]) < 0.9 else (0.0, 1.0, 0.0)
    p = [d[1] * helper[2] - d[2] * helper[1], d[2] * helper[0] - d[0] * helper[2],
         d[0] * helper[1] - d[1] * helper[0]]
    pl = math.sqrt(sum(c * c for c in p))
    p = [c / pl for c in p]
    q = [d[1] * p[2] - d[2] * p[1], d[2] * p[0] - d[0] * p[2], d[0] * p[1] - d[1] * p[0]]
    ends = []
    for centre, r in ((a, r0), (b, r1)):
        ring = []
        for k in range(4):
            ang = math.pi * 0.5 * k
            off = [r * (math.cos(ang) * p[j] + math.sin(ang) * q[j]) for j in range(3)]
            ring.append(mesh.vertex(centre[0] + off[0], centre[1] + off[1], centre[2] + off[2],
                                    0.5, 0.03))
        ends.append(ring)
    for k in range(4):
        k1 = (k + 1) % 4
        ang = math.pi * 0.5 * (k + 0.5)
        outward = [math.cos(ang) * p[j] + math.sin(ang) * q[j] for j in range(3)]
        mesh.face(ends[0][k], ends[1][k], ends[1][k1], outward)
        mesh.face(ends[0][k], ends[1][k1], ends[0][k1], outward)
    mesh.face(ends[1][0], ends[1][1], ends[1][2], d)
    mesh.face(ends[1][0], ends[1][2], ends[1][3], d)


WING_X = (0.0, 58.0)    # hinge to tip
WING_Z = (-30.0, 38.0)  # tail side to nose side


def butterfly_wing():
    """A flat quad: the texture's alpha gives the wing its outline."""
    mesh = Mesh()
    grid = []
    for i in range(3):
        row = []
        for j in range(3):
            u, v = j / 2.0, i / 2.0
            x = WING_X[0] + (WING_X[1] - WING_X[0]) * u
            z = WING_Z[1] - (WING_Z[1] - WING_Z[0]) * v
            row.append(mesh.vertex(x, 0.0, z, u, v))
        grid.append(row)
    quads(mesh, grid, lambda a: (0.0, -1.0, 0.0))
    return mesh


def quads(mesh, grid, outward):
    for i in range(len(grid) - 1):
        for j in range(len(grid[i]) - 1):
            a, b, c, d = grid[i][j], grid[i][j + 1], grid[i + 1][j + 1], grid[i + 1][j]
            n = outward(a)
            mesh.face(a, b, c, n)
            mesh.face(a, c, d, n)


def clock_plate():
    """100 x 100 in the x-z plane, facing the viewer once the clock stands it up (-y)."""
    mesh = Mesh()
    grid = []
    for i in range(5):
        row = []
        for j in range(5):
            u, v = j / 4.0, i / 4.0
            row.append(mesh.vertex(-50.0 + 100.0 * u, 0.0, 50.0 - 100.0 * v, u, v))
        grid.append(row)
    quads(mesh, grid, lambda a: (0.0, -1.0, 0.0))
    return mesh


def leaf_half_width(t):
    """Half width (fraction of the texture) of the leaf at t, 0 at the tip, 1 at the
    stem's end."""
    if t < 0.0 or t > 1.0:
        return 0.0
    blade = t / 0.86
    if blade <= 1.0:
        return 0.40 * math.sin(math.pi * blade) ** 0.7 * (1.0 - 0.35 * blade)
    return 0.0


def leaf():
    """Follows the leaf's outline (a little outside it, so the texture's soft edge stays on
    the model); folded along the midrib and curled along its length."""
    mesh = Mesh()
    grid = []
    rows = 14
    for i in range(rows + 1):
        t = i / rows
        w = leaf_half_width(t) * 1.1 + 0.03 if t < 0.86 else 0.04  # the stem below 0.86
        row = []
        for j in range(5):
            s = -1.0 + 0.5 * j
            u = 0.5 + s * w
            v = 0.02 + 0.96 * t
            x = (u - 0.5) * 100.0
            z = (0.5 - v) * 100.0
            y = -14.0 * abs(s) * w - 10.0 * (z / 50.0) ** 2
            row.append(mesh.vertex(x, y, z, u, v))
        grid.append(row)
    quads(mesh, grid, lambda a: (0.0, -1.0, 0.0))
    return mesh


# ---------------------------------------------------------------------------------------
# Textures

def render(width, height, samples, shade):
    """shade(u, v) -> (r, g, b, a) floats 0..1 or None, u and v in 0..1 across the image;
    averaged over samples^2 points per pixel with premultiplied colour, stored straight."""
    rgba = bytearray(width * height * 4)
    n = samples * samples
    for py in range(height):
        for px in range(width):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    c = shade((px + (sx + 0.5) / samples) / width,
                              (py + (sy + 0.5) / samples) / height)
                    if c:
                        r += c[0] * c[3]
                        g += c[1] * c[3]
                        b += c[2] * c[3]
                        a += c[3]
            i = (py * width + px) * 4
            if a > 0:
                rgba[i:i + 4] = bytes((round(255 * r / a), round(255 * g / a),
                                       round(255 * b / a), round(255 * a / n)))
    return rgba


def noise(x, y, seed=0.0):
    """Smooth deterministic value noise in about -1..1."""
    return (math.sin(x * 1.7 + seed) * math.sin(y * 2.3 + seed * 1.3) +
            0.5 * math.sin(x * 4.1 + y * 3.7 + seed * 2.1)) / 1.5


def body_texture(u, v):
    z = 28.2 - v * 60.2
    base = (0.07, 0.05, 0.04)
    fuzz = 0.04 * noise(u * 40.0, v * 60.0)
    c = tuple(min(1.0, max(0.0, k + fuzz)) for k in base)
    if z < 4.0:
        # Abdomen: segments with lighter, brownish joints.
        ring = 0.5 + 0.5 * math.cos((z + 32.0) * 2.0 * math.pi / 4.4)
        c = mix(c, (0.30, 0.20, 0.10), 0.6 * ring ** 6)
    # White dots on the back (towards -y, u = 0.25) of head and thorax.
    for du, dz in ((-0.06, 23.0), (0.06, 23.0), (-0.08, 14.0), (0.08, 14.0), (0.0, 9.0)):
        if math.hypot((u - 0.25 - du) * 60.0, z - dz) < 1.2:
            c = (0.95, 0.95, 0.9)
    return c + (1.0,)


def wing_point(px, pz):
    """Texture coordinates of a wing point (model units)."""
    return ((px - WING_X[0]) / (WING_X[1] - WING_X[0]),
            (WING_Z[1] - pz) / (WING_Z[1] - WING_Z[0]))


FOREWING = [(0.0, 24.0), (10.0, 31.0), (30.0, 36.0), (48.0, 36.5), (56.0, 32.0), (54.0, 24.0),
            (46.0, 12.0), (34.0, 4.0), (16.0, 4.5), (0.0, 10.0)]
HINDWING = [(0.0, 14.0), (20.0, 8.0), (36.0, 2.0), (42.0, -8.0), (38.0, -18.0), (26.0, -26.0),
            (14.0, -28.0), (5.0, -20.0), (0.0, -6.0)]
HINGE = [(0.0, 20.0), (0.0, 2.0)]


def inside(poly, x, z):
    hit = False
    for (x0, z0), (x1, z1) in zip(poly, poly[1:] + poly[:1]):
        if (z0 > z) != (z1 > z) and x < x0 + (z - z0) * (x1 - x0) / (z1 - z0):
            hit = not hit
    return hit


def segment_distance(x, z, a, b):
    dx, dz = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((x - a[0]) * dx + (z - a[1]) * dz) / (dx * dx + dz * dz)))
    return math.hypot(x - a[0] - t * dx, z - a[1] - t * dz)


def edge_distance(poly, x, z):
    return min(segment_distance(x, z, a, b) for a, b in zip(poly, poly[1:] + poly[:1]))


def veins(poly, hinge):
    """Veins from the hinge to every other outline point."""
    return [(hinge, p) for p in poly[1:-1]]


def margin_dots(poly, inset, spacing):
    """Points every `spacing` units along the outline, `inset` units inside it; none
    along the hinge."""
    dots = []
    for a, b in zip(poly, poly[1:] + poly[:1]):
        if a[0] == 0.0 and b[0] == 0.0:
            continue
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        for k in range(1, int(length / spacing) + 1):
            t = (k - 0.5) * spacing / length
            px, pz = a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])
            nx, nz = -(b[1] - a[1]) / length, (b[0] - a[0]) / length
            # Step inwards: try both normals and keep the one inside.
            for sx, sz in ((nx, nz), (-nx, -nz)):
                if inside(poly, px + sx * inset, pz + sz * inset):
                    if edge_distance(poly, px + sx * inset, pz + sz * inset) > inset - 0.3:
                        dots.append((px + sx * inset, pz + sz * inset))
                    break
    return dots


WING_DOTS = margin_dots(FOREWING, 2.0, 3.2) + margin_dots(HINDWING, 2.0, 3.2)
FORE_VEINS = veins(FOREWING, HINGE[0])
HIND_VEINS = veins(HINDWING, HINGE[1])


def wing_texture(u, v):
    x = WING_X[0] + u * (WING_X[1] - WING_X[0])
    z = WING_Z[1] - v * (WING_Z[1] - WING_Z[0])
    for poly, vein_list, orange in ((FOREWING, FORE_VEINS, (0.98, 0.52, 0.08)),
                                    (HINDWING, HIND_VEINS, (0.96, 0.45, 0.06))):
        if not inside(poly, x, z):
            continue
        edge = edge_distance(poly, x, z)
        if edge < 4.0:
            # The black margin with a row of white dots.
            if any(math.hypot(x - dx, z - dz) < 0.85 for dx, dz in WING_DOTS):
                return (0.97, 0.97, 0.92, 1.0)
            return (0.05, 0.04, 0.04, 1.0)
        if min(segment_distance(x, z, a, b) for a, b in vein_list) < 0.75:
            return (0.05, 0.04, 0.04, 1.0)
        # Darker towards the body, brighter towards the edge.
        shade = min(1.0, math.hypot(x, z - 12.0) / 40.0)
        c = mix((0.62, 0.25, 0.04), orange, 0.35 + 0.65 * shade)
        return c + (1.0,)
    if x < 1.2 and HINGE[1][1] - 2.0 < z < HINGE[0][1] + 6.0:
        return (0.05, 0.04, 0.04, 1.0)
    return None


BRASS_DARK = (0.45, 0.32, 0.12)
BRASS_LIGHT = (0.93, 0.78, 0.42)
CREAM = (0.97, 0.94, 0.85)
INK = (0.10, 0.10, 0.13)


def dial_texture(u, v):
    dx, dy = u - 0.5, v - 0.5
    r = math.hypot(dx, dy)
    if r > 0.5:
        return None
    if r > 0.445:
        # Brass bezel, lit from the top left.
        light = 0.5 - 0.5 * (dx + dy) / (r + 1e-9)
        ridge = 1.0 - abs(r - 0.472) / 0.028
        return mix(BRASS_DARK, BRASS_LIGHT, 0.25 + 0.5 * light * ridge + 0.25 * ridge) + (1.0,)
    if r > 0.435:
        return INK + (1.0,)
    c = mix(CREAM, (0.88, 0.84, 0.74), (r / 0.435) ** 3)
    angle = math.atan2(dx, -dy)  # clockwise from 12 o'clock
    minutes = angle / (2.0 * math.pi) * 60.0
    off = abs(minutes - round(minutes))  # in minutes
    along = r * 2.0 * math.pi / 60.0 * off  # distance from the tick's centre line
    if round(minutes) % 5 == 0:
        if 0.30 < r < 0.415 and along < 0.011:
            return INK + (1.0,)
    elif 0.385 < r < 0.415 and along < 0.0035:
        return INK + (1.0,)
    if 0.42 < r < 0.423:
        return INK + (1.0,)
    if r < 0.028:
        return mix(BRASS_DARK, BRASS_LIGHT, 0.6) + (1.0,)
    return c + (1.0,)


def hands_texture(u, v):
    half = 0.5
    if v < 0.18:
        half = 0.08 + 0.42 * v / 0.18  # a pointed tip
    if abs(u - 0.5) > half:
        return None
    c = mix(INK, (0.25, 0.22, 0.30), v * 0.5)
    return c + (1.0,)


def leaf_texture(u, v):
    t = (v - 0.02) / 0.96
    w = leaf_half_width(t)
    dx = u - 0.5
    if t > 0.84 and t < 1.0 and abs(dx) < 0.012:
        return (0.35, 0.20, 0.08, 1.0)  # the stem
    # A slightly toothed edge.
    teeth = 1.0 - 0.05 * abs(math.sin(t * 70.0))
    if w <= 0.0 or abs(dx) > w * teeth:
        return None
    across = abs(dx) / w
    c = mix((0.97, 0.72, 0.12), (0.85, 0.22, 0.05), min(1.0, 0.3 + 0.7 * across ** 1.5 + 0.4 * (1.0 - t) ** 3))
    c = mix(c, (0.45, 0.18, 0.05), 0.25 * max(0.0, noise(u * 23.0, v * 19.0, 3.0)) ** 2)
    # Midrib and side veins running out towards the tip.
    if abs(dx) < 0.008 + 0.006 * t:
        return mix(c, (1.0, 0.88, 0.45), 0.7) + (1.0,)
    side = (t - 0.05) + abs(dx) * 1.4
    if abs(side * 9.0 - round(side * 9.0)) < 0.05 and across < 0.85:
        c = mix(c, (1.0, 0.85, 0.40), 0.55)
    return c + (1.0,)


# ---------------------------------------------------------------------------------------
# The showcase picture

def lattice(ix, iy, seed):
    h = math.sin(ix * 127.1 + iy * 311.7 + seed * 74.7) * 43758.5453
    return h - math.floor(h)


def value_noise(x, y, seed=0.0):
    """Smooth value noise in 0..1."""
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    top = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * fx
    bottom = lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) -
                                          lattice(ix, iy + 1, seed)) * fx
    return top + (bottom - top) * fy


def fbm(x, y, seed=0.0, octaves=3):
    total, amplitude, scale = 0.0, 0.5, 1.0
    for _ in range(octaves):
        total += amplitude * value_noise(x * scale, y * scale, seed)
        amplitude *= 0.5
        scale *= 2.0
    return total / (1.0 - 0.5 ** octaves)

def garden_picture(width, height):
    rng = random.Random(20)
    flowers = [(rng.uniform(0, width), rng.uniform(height * 0.64, height),
                rng.choice(((0.98, 0.95, 0.95), (0.98, 0.85, 0.2), (0.85, 0.35, 0.75),
                            (0.95, 0.45, 0.35))))
               for _ in range(260)]
    flower_cells = {}
    for fx, fy, fc in flowers:
        flower_cells.setdefault((int(fx // 16), int(fy // 16)), []).append((fx, fy, fc))
    crown = [(rng.gauss(width * 0.16, width * 0.075), rng.gauss(height * 0.25, height * 0.08),
              rng.uniform(9, 22), rng.random()) for _ in range(190)]
    crown.sort(key=lambda blob: blob[1])  # lower clusters in front
    wall_left = width * 0.64
    rgba = bytearray(width * height * 4)
    for y in range(height):
        for x in range(width):
            yn, xn = y / height, x / width
            # Sky and clouds.
            c = mix((0.36, 0.58, 0.88), (0.85, 0.90, 0.95), yn / 0.55)
            if yn < 0.45:
                cloud = fbm(x / 70.0, y / 28.0, 1.0) - 0.55 - 0.5 * max(0.0, yn - 0.25)
                if cloud > 0.0:
                    c = mix(c, (1.0, 1.0, 1.0), min(1.0, cloud * 4.0) * 0.85)
            # Far hills.
            hill = height * (0.52 + 0.04 * math.sin(x / 90.0) + 0.02 * math.sin(x / 31.0 + 1.0))
            if y > hill:
                c = mix((0.45, 0.62, 0.55), (0.38, 0.55, 0.40), min(1.0, (y - hill) / 30.0))
            # The meadow.
            meadow = height * (0.62 + 0.015 * math.sin(x / 70.0))
            if y > meadow:
                t = (y - meadow) / (height - meadow)
                c = mix((0.48, 0.70, 0.28), (0.22, 0.45, 0.12), t)
                blade = math.sin(x * 0.9 + math.sin(y * 0.35) * 2.0) * math.sin(y * 0.5 + x * 0.05)
                c = mix(c, (0.15, 0.32, 0.08), 0.25 * max(0.0, blade) * (0.3 + t))
                for fx, fy, fc in flower_cells.get((x // 16, y // 16), ()):
                    size = 1.2 + 2.5 * (fy - meadow) / (height - meadow)
                    if math.hypot(x - fx, y - fy) < size:
                        c = fc
            # The house wall on the right, brick, with the eaves' shadow.
            roof = height * 0.08 + (x - wall_left) * 0.05
            if x > wall_left and roof < y < height * 0.78:
                row = int((y - roof) // 14)
                bx = (x + (7 if row % 2 else 0)) % 28
                by = (y - roof) % 14
                mortar = bx < 2 or by < 2
                tone = 0.5 + 0.5 * noise(row * 3.1, (x + (7 if row % 2 else 0)) // 28 * 1.7, 5.0)
                c = (0.80, 0.76, 0.68) if mortar else mix((0.62, 0.28, 0.20), (0.75, 0.40, 0.28),
                                                          tone)
                shade = max(0.0, 1.0 - (y - roof) / 60.0)
                c = mix(c, (0.20, 0.12, 0.10), 0.55 * shade)
            elif x > wall_left - 12 and roof - 26 < y <= roof + 2:
                c = mix((0.30, 0.16, 0.12), (0.45, 0.24, 0.16), (y - roof + 26) / 28.0)
            # The tree: trunk and an autumn crown.
            trunk = abs(x - width * 0.16 - 6.0 * math.sin(y / 40.0)) < 9.0 + (y - height * 0.3) * 0.03
            if trunk and height * 0.25 < y < meadow + 6:
                c = mix((0.30, 0.20, 0.12), (0.45, 0.32, 0.20), 0.5 + 0.5 * math.sin(y / 5.0 + x / 3.0))
            for cx, cy, r, hue in (crown if xn < 0.45 and yn < 0.6 else ()):
                d = math.hypot(x - cx, (y - cy) * 1.2) / r
                if d < 0.8 + 0.35 * value_noise(x / 3.0, y / 3.0, hue * 10.0):
                    # Lit from the top left, leafy speckle, darker at the rim.
                    light = 0.5 - 0.5 * ((x - cx) + (y - cy)) / (1.4 * r)
                    speckle = value_noise(x / 2.2, y / 2.2, hue * 7.0)
                    base = mix((0.80, 0.25, 0.06), (0.98, 0.66, 0.14), hue)
                    c = mix(base, (0.40, 0.12, 0.04), 0.55 * (1.0 - light) * (0.6 + 0.4 * speckle))
                    c = mix(c, (1.0, 0.85, 0.35), 0.25 * light * speckle)
            i = (y * width + x) * 4
            rgba[i:i + 4] = bytes((round(255 * c[0]), round(255 * c[1]), round(255 * c[2]), 255))
    return rgba


def main():
    butterfly_body().write_x(os.path.join(LIBRARY, "butterfly_body.x"),
                             "Butterfly body: nose towards +z, back towards -y, antennae.")
    butterfly_wing().write_x(os.path.join(LIBRARY, "butterfly_wing.x"),
                             "Butterfly wing pair: hinge on the z axis, tip towards +x.")
    clock_plate().write_x(os.path.join(LIBRARY, "clock.x"),
                          "Clock plate: 100 x 100 in the x-z plane, 12 o'clock towards +z.")
    leaf().write_x(os.path.join(LIBRARY, "leaf.x"), "Leaf: tip towards +z, folded and curled.")
    write_png(os.path.join(LIBRARY, "butterfly_body.png"), 64, 128,
              render(64, 128, 3, body_texture))
    write_png(os.path.join(LIBRARY, "butterfly_wing.png"), 128, 128,
              render(128, 128, 4, wing_texture))
    write_png(os.path.join(LIBRARY, "clock_dial.png"), 512, 512, render(512, 512, 2, dial_texture))
    write_png(os.path.join(LIBRARY, "clock_hands.png"), 32, 128, render(32, 128, 3, hands_texture))
    write_png(os.path.join(LIBRARY, "leaf.png"), 128, 128, render(128, 128, 4, leaf_texture))
    write_png(os.path.join(SHOWCASE, "garden.png"), 800, 450, garden_picture(800, 450))


if __name__ == "__main__":
    main()
