#!/usr/bin/python3
# Reads a mesh file as Blender's importers do with their default settings and prints what a user
# would see there, in Blender's frame (z up):
#   bounds XMIN XMAX YMIN YMAX ZMIN ZMAX
#   colours N R,G,B ...    the distinct vertex colours (PLY only; "colours 0" when it has none)
# Blender's OBJ and glTF importers take y as up and turn (x, y, z) into (x, -z, y); its STL, PLY
# and DXF importers take the numbers as they are (z up).
import json
import struct
import sys


def obj_points(path):
    for line in open(path, encoding='utf-8'):
        if line.startswith('v '):
            yield tuple(float(v) for v in line.split()[1:4])


def gltf_points(path):
    data = open(path, 'rb').read()
    if data[:4] == b'glTF':
        jlen = struct.unpack_from('<I', data, 12)[0]
        doc = json.loads(data[20:20 + jlen])
        bin_chunk = data[20 + jlen + 8:]
        buffers = [bin_chunk]
    else:
        doc = json.loads(data)
        import os
        buffers = [open(os.path.join(os.path.dirname(path), b['uri']), 'rb').read() for b in doc['buffers']]
    for mesh in doc.get('meshes', []):
        for prim in mesh['primitives']:
            acc = doc['accessors'][prim['attributes']['POSITION']]
            view = doc['bufferViews'][acc['bufferView']]
            stride = view.get('byteStride', 12)
            base = view.get('byteOffset', 0) + acc.get('byteOffset', 0)
            buf = buffers[view['buffer']]
            for i in range(acc['count']):
                yield struct.unpack_from('<3f', buf, base + i * stride)


def stl_points(path):
    data = open(path, 'rb').read()
    n = struct.unpack_from('<I', data, 80)[0]
    for t in range(n):
        for k in range(3):
            yield struct.unpack_from('<3f', data, 84 + t * 50 + 12 + k * 12)


def ply(path):
    data = open(path, 'rb').read()
    end = data.index(b'end_header\n') + len(b'end_header\n')
    header = data[:end].decode('ascii').splitlines()
    elements, current = [], None
    for line in header:
        w = line.split()
        if w[0] == 'element':
            current = (w[1], int(w[2]), [])
            elements.append(current)
        elif w[0] == 'property':
            current[2].append(w[1:])
    sizes = {'float': 4, 'uchar': 1, 'int': 4}
    codes = {'float': 'f', 'uchar': 'B', 'int': 'i'}
    at, points, colours = end, [], set()
    for name, count, props in elements:
        for _ in range(count):
            rec = {}
            for p in props:
                if p[0] == 'list':
                    n = struct.unpack_from('<' + codes[p[1]], data, at)[0]
                    at += sizes[p[1]] + n * sizes[p[2]]
                else:
                    rec[p[1]] = struct.unpack_from('<' + codes[p[0]], data, at)[0]
                    at += sizes[p[0]]
            if name == 'vertex':
                points.append((rec['x'], rec['y'], rec['z']))
                # Blender's PLY importer reads colours of the vertices only
                if 'red' in rec:
                    colours.add((rec['red'], rec['green'], rec['blue']))
    return points, colours


def dxf_points(path):
    import ezdxf
    for e in ezdxf.readfile(path).modelspace():
        for v in e.wcs_vertices():
            yield tuple(v)


def main(path):
    ext = path.rsplit('.', 1)[-1].lower()
    colours = None
    if ext == 'obj':
        pts = [(x, -z, y) for x, y, z in obj_points(path)]
    elif ext in ('glb', 'gltf'):
        pts = [(x, -z, y) for x, y, z in gltf_points(path)]
    elif ext == 'stl':
        pts = list(stl_points(path))
    elif ext == 'ply':
        pts, colours = ply(path)
    elif ext == 'dxf':
        pts = list(dxf_points(path))
    else:
        print('unknown format', file=sys.stderr)
        return 2
    lo = [min(p[c] for p in pts) for c in range(3)]
    hi = [max(p[c] for p in pts) for c in range(3)]
    print('bounds', *[repr(v + 0.0) for c in range(3) for v in (lo[c], hi[c])])
    if colours is not None:
        print('colours', len(colours), *sorted('%d,%d,%d' % c for c in colours))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
