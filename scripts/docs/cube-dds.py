#!/usr/bin/env python3
"""cube-dds.py OUT.dds +X -X +Y -Y +Z -Z: writes six square pictures of one
size (read through ImageMagick) as an uncompressed 32-bit DDS cube map,
faces in the order DDS stores them, each top row first."""

import struct
import subprocess
import sys

out, faces = sys.argv[1], sys.argv[2:]
if len(faces) != 6:
    sys.exit("cube-dds.py: six faces are needed")
size = None
data = b''
for face in faces:
    width, height = map(int, subprocess.check_output(['identify', '-format', '%w %h', face]).split())
    if width != height or (size is not None and width != size):
        sys.exit(f"cube-dds.py: {face} is {width} x {height}")
    size = width
    data += subprocess.check_output(['convert', face, '-depth', '8', 'bgra:-'])

pixel_format = struct.pack('<8I', 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
header = struct.pack('<7I', 124, 0x100F, size, size, size * 4, 0, 0) + b'\0' * 44 + pixel_format
header += struct.pack('<5I', 0x1008, 0xFE00, 0, 0, 0)
with open(out, 'wb') as f:
    f.write(b'DDS ' + header + data)
