#!/usr/bin/env python3
"""Hostile inputs against ondrelle-cli: each small file that once hung, swallowed memory or
aborted the tool, made here at full size, run under /usr/bin/time -v. Prints a markdown
table: what the tool answered (exit status, first words), wall and CPU time (user + system:
the machine is shared, so wall time includes waiting) and peak memory.

  bench/hostile_inputs.py [build dir] [word]   (default build/native; work folder
                                                ONDRELLE_BENCH_DIR, default /dev/shm/ondrelle-hostile;
                                                with a word, only the inputs whose label has it)

The Windows tests import make_inputs (with fewer repeated scans) to open the same files in
the program.
"""
import os, re, signal, struct, subprocess, sys, time, zlib

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
cli = None


def bmp(width, height, bpp, compression, palette, data):
    offset = 14 + 40 + 4 * palette
    head = b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset)
    head += struct.pack('<IiiHHIIiiII', 40, width, height, 1, bpp, compression, len(data), 2835, 2835, palette, 0)
    return head + bytes(4 * palette) + data


def png(width, height, depth, colour, interlace, raw):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    ihdr = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, interlace)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b'')


def segments(d):
    i, out = 2, []
    while i < len(d):
        m = d[i + 1]
        if m == 0xD9:
            out.append((m, i, i + 2))
            break
        j = i + 2 + (d[i + 2] << 8 | d[i + 3])
        if m == 0xDA:
            while not (d[j] == 0xFF and d[j + 1] != 0 and not 0xD0 <= d[j + 1] <= 0xD7):
                j += 1
        out.append((m, i, j))
        i = j
    return out


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)
    return name


def make_inputs(repeats=20000):
    """Writes the inputs in the current folder; returns their names by kind."""
    files = {}
    # A progressive 4096 x 4096 grey JPEG whose last scan is repeated `repeats` times.
    with open('flat.pgm', 'wb') as f:
        f.write(b'P5 4096 4096 255\n' + bytes([128]) * (4096 * 4096))
    subprocess.run(['cjpeg', '-progressive', '-outfile', 'flat.jpg', 'flat.pgm'], check=True)
    d = open('flat.jpg', 'rb').read()
    m, b, e = [s for s in segments(d) if s[0] == 0xDA][-1]
    files['scan_bomb.jpg'] = write('scan_bomb.jpg', d[:-2] + d[b:e] * repeats + b'\xff\xd9')
    files['huge_interlaced.png'] = write('huge_interlaced.png', png(16384, 16384, 16, 6, 1, 2))
    # A small PNG whose text chunk claims 1.4 GB (found by fuzzing).
    head = png(19, 11, 1, 3, 0, 0)[:33]
    files['long_chunk.png'] = write('long_chunk.png', head + struct.pack('>I', 1442840613) + b'tEXt' + bytes(100))
    # 1 x 184,549,376 grey pixels of 1 bit (a 704 MiB bitmap) from 12 bytes of image data
    # (found by fuzzing).
    files['tall.png'] = write('tall.png', png(1, 184549376, 1, 0, 0, 12))
    files['rle_line.bmp'] = write('rle_line.bmp', bmp(1 << 28, 1, 8, 1, 256, b'\x00\x01'))
    files['rle_square.bmp'] = write('rle_square.bmp', bmp(16384, 16384, 8, 1, 256, b'\x00\x01'))
    files['rle_column.bmp'] = write('rle_column.bmp', bmp(1, 1 << 28, 8, 1, 256, b'\x00\x01'))
    files['rle_wide.bmp'] = write('rle_wide.bmp', bmp(1 << 26, 1, 8, 1, 256, b'\x00\x01'))
    # A small baseline JPEG whose frame header says 16384 x 16384.
    with open('small.pgm', 'wb') as f:
        f.write(b'P5 64 64 255\n' + bytes(range(64)) * 64)
    subprocess.run(['cjpeg', '-outfile', 'small.jpg', 'small.pgm'], check=True)
    d = bytearray(open('small.jpg', 'rb').read())
    m, b, e = [s for s in segments(bytes(d)) if s[0] == 0xC0][0]
    d[b + 5:b + 9] = struct.pack('>HH', 16384, 16384)
    files['claims_huge.jpg'] = write('claims_huge.jpg', bytes(d))
    # A small HEIC and a small AVIF whose size property says 30000 x 30000 (within libheif's
    # own limit of a side, beyond the program's of pixels), and a JPEG XL code stream whose
    # size header says 2^30 x 2^30 and ends there.
    with open('small.ppm', 'wb') as f:
        f.write(b'P6 64 48 255\n' + bytes(range(192)) * 48)
    subprocess.run(['convert-im6.q16', 'small.ppm', 'small.png'], check=True)
    subprocess.run(['heif-enc', '-q', '50', 'small.png', '-o', 'small.heic'], check=True, capture_output=True)
    subprocess.run(['avifenc', 'small.png', 'small.avif'], check=True, capture_output=True)
    for kind in ('heic', 'avif'):
        d = open('small.' + kind, 'rb').read()
        files['claims_huge.' + kind] = write('claims_huge.' + kind, d.replace(
            b'ispe' + bytes(4) + struct.pack('>II', 64, 48), b'ispe' + bytes(4) + struct.pack('>II', 30000, 30000), 1))
    files['claims_huge.jxl'] = write('claims_huge.jxl', b'\xff\x0a\xfe\xff\xff\xff\x13\x00\x00\x00')
    # 16384 x 16385 at 24 bits, all its bytes there (sparse): over the limit.
    with open('big_header.bmp', 'wb') as f:
        f.write(bmp(16384, 16385, 24, 0, 0, b''))
        f.truncate(54 + 16384 * 3 * 16385)
    files['big_header.bmp'] = 'big_header.bmp'
    # A 97-byte lossy WebP of 16383 x 16383 whose coded data is damaged (found by fuzzing):
    # the whole picture used to be made, twice, before libwebp met the damage.
    files['damaged_lossy.webp'] = write('damaged_lossy.webp', b'RIFFP\x00\x00\x00WEBPVP8 D\x00\x00\x00\xf0\x02\x00\x9d\x01*'
                                        + b'\xff' * 42 + b'o\xff\\U\x8c>\xff\xf9\xc5X\xc3\xef\xff\xc8\x0f\xff\x90\x1f\xf9W'
                                        + b'\xfb\xec\xe6\x13\xe5c\n\x00\x00')
    return files


def make_giant_inputs(files):
    """The lawful giants and the frames or tiles far larger than their picture (a minute of
    deflating: the bench alone makes them)."""
    files['one_strip_rgba.tif'] = write('one_strip_rgba.tif', tiff_one_strip(16384, 16384, 8, 4))
    files['one_strip_rgba16.tif'] = write('one_strip_rgba16.tif', tiff_one_strip(16384, 8192, 16, 4))
    files['huge_tile.tif'] = write('huge_tile.tif', tiff_one_tile(1, 1, 16384))
    files['huge_frame.gif'] = write('huge_frame.gif', gif_huge_frame(65535))
    files['lossless.webp'] = write('lossless.webp', webp_lossless_flat(16383, 16383))
    return files


# The sources of the HEIC and AVIF inputs, removed with the other scratch files.
SMALL_NEW = ['small.ppm', 'small.png', 'small.heic', 'small.avif']


def deflated(size, unit=b'\x00', chunk=1 << 24):
    """`size` bytes of `unit` repeated, Deflate-coded a piece at a time."""
    z = zlib.compressobj(9)
    out = []
    piece = unit * (chunk // len(unit))
    while size > 0:
        n = min(len(piece), size)
        out.append(z.compress(piece[:n]))
        size -= n
    out.append(z.flush())
    return b''.join(out)


def tiff_directory(entries, data_at):
    """A little-endian TIFF of one directory at offset 8; entries (tag, type, count, value)
    with every value fitting in its entry."""
    d = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', len(entries))
    for tag, kind, count, value in sorted(entries):
        d += struct.pack('<HHI', tag, kind, count)
        d += struct.pack('<HH', value, 0) if kind == 3 and count == 1 else struct.pack('<I', value)
    return d + struct.pack('<I', 0)


def tiff_one_strip(width, height, bits, samples):
    """RGB(A) all black and transparent, in one Deflate strip."""
    data = deflated(width * height * samples * bits // 8)
    entries = [(256, 4, 1, width), (257, 4, 1, height), (259, 3, 1, 8), (262, 3, 1, 2),
               (277, 3, 1, samples), (278, 4, 1, height), (279, 4, 1, len(data))]
    if samples == 4:
        entries.append((338, 3, 1, 2))
    head_size = len(tiff_directory(entries + [(258, 3, samples, 0), (273, 4, 1, 0)], 0))
    bits_at = head_size
    data_at = bits_at + 2 * samples
    entries += [(258, 3, samples, bits_at), (273, 4, 1, data_at)]
    return tiff_directory(entries, data_at) + struct.pack('<H', bits) * samples + data


def tiff_one_tile(width, height, tile):
    """A width x height RGB page in one tile of side `tile`, Deflate-coded (not all zeros:
    libtiff refuses a tile packed more than a thousand times as unlikely)."""
    data = deflated(tile * tile * 3, bytes(range(256)) * 2)
    entries = [(256, 4, 1, width), (257, 4, 1, height), (259, 3, 1, 8), (262, 3, 1, 2), (277, 3, 1, 3),
               (322, 4, 1, tile), (323, 4, 1, tile), (325, 4, 1, len(data))]
    head_size = len(tiff_directory(entries + [(258, 3, 3, 0), (324, 4, 1, 0)], 0))
    entries += [(258, 3, 3, head_size), (324, 4, 1, head_size + 6)]
    return tiff_directory(entries, 0) + struct.pack('<H', 8) * 3 + data


def gif_huge_frame(side):
    """A 1 x 1 screen whose first frame is side x side of colour 0, coded as giflib's own
    writer codes a constant stream: runs 1, 2, 3, ... until the table is full, then a clear
    code; about 3 MB for 65535 x 65535."""
    head = b'GIF89a' + struct.pack('<HHBBB', 1, 1, 0x80, 0, 0) + b'\x00\x00\x00\xff\xff\xff'
    frame = b'\x2c' + struct.pack('<HHHHB', 0, 0, side, side, 0) + b'\x02'
    out = bytearray()
    acc = nbits = 0
    clear, eoi = 4, 5
    state = {'code': eoi + 1, 'bits': 3, 'max': 8}

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += state['bits']
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
        if state['code'] >= state['max'] and state['bits'] < 12:
            state['bits'] += 1
            state['max'] = 1 << state['bits']
    emit(clear)
    left = side * side
    run = 1
    while True:
        if left <= run:  # the last run, already in the table
            emit(0 if left == 1 else 4 + left)
            break
        emit(0 if run == 1 else 4 + run)
        left -= run
        if state['code'] >= 4095:
            emit(clear)
            state.update(code=eoi + 1, bits=3, max=8)
            run = 1
        else:
            state['code'] += 1
            run += 1
    emit(eoi)
    if nbits:
        out.append(acc & 0xFF)
    blocks = b''.join(bytes([min(255, len(out) - i)]) + out[i:i + 255] for i in range(0, len(out), 255))
    return head + frame + blocks + b'\x00;'


def webp_lossless_flat(width, height, argb=(128, 40, 90, 200)):
    """A lossless WebP of one colour with alpha, no transform: five prefix codes of one
    symbol each, so the coded pixels take no bits at all and the file stays 34 bytes."""
    bits, count = 0, 0

    def put(value, n):
        nonlocal bits, count
        bits |= value << count
        count += n
    put(0x2f, 8)
    put(width - 1, 14)
    put(height - 1, 14)
    put(1, 1)  # alpha is used
    put(0, 3)  # version
    put(0, 1)  # no transform
    put(0, 1)  # no colour cache
    put(0, 1)  # one group of prefix codes
    a, r, g, b = argb
    for symbol in (g, r, b, a, 0):  # green, red, blue, alpha, distance
        put(1, 1)  # simple code
        put(0, 1)  # one symbol
        put(1, 1)  # of 8 bits
        put(symbol, 8)
    payload = bits.to_bytes((count + 7) // 8, 'little')
    if len(payload) % 2:
        payload += b'\x00'
    chunk = b'VP8L' + struct.pack('<I', (count + 7) // 8) + payload
    return b'RIFF' + struct.pack('<I', 4 + len(chunk)) + b'WEBP' + chunk


def measure(args):
    start = time.monotonic()
    p = subprocess.run(['/usr/bin/time', '-v', cli] + args, capture_output=True, text=True)
    wall = time.monotonic() - start
    peak = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', p.stderr).group(1)) / 1024
    said = [l for l in p.stderr.splitlines() if l.startswith('ondrelle-cli')]
    status = re.search(r'Exit status: (\d+)', p.stderr)
    signal_line = re.search(r'Command terminated by signal (\d+)', p.stderr)
    code = ('signal ' + signal_line.group(1)) if signal_line else status.group(1) if status else '?'
    cpu = sum(float(re.search(k + r' \(seconds\): ([\d.]+)', p.stderr).group(1)) for k in ('User time', 'System time'))
    return code, (said[0][len('ondrelle-cli: '):] if said else 'written'), wall, cpu, peak


def main():
    global cli
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build', 'native'))
    cli = os.path.join(build, 'ondrelle-cli')
    work = os.environ.get('ONDRELLE_BENCH_DIR', '/dev/shm/ondrelle-hostile')
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    f = make_giant_inputs(make_inputs())
    size = lambda n: os.path.getsize(n)
    cases = [
        ('JPEG scan bomb, 4096 x 4096 progressive, one scan x 20,000', [f['scan_bomb.jpg'], '-o', 'out.bmp']),
        ('PNG 16384 x 16384 16-bit RGBA interlaced, 2 bytes of data', [f['huge_interlaced.png'], '-o', 'out.bmp']),
        ('PNG whose text chunk claims 1.4 GB', [f['long_chunk.png'], '-o', 'out.bmp']),
        ('PNG 1 x 184,549,376 from 12 bytes of image data', [f['tall.png'], '-o', 'out.bmp']),
        ('RLE BMP 2^28 x 1 turned 45 degrees', [f['rle_line.bmp'], '--rotation', '45', '-o', 'out.bmp']),
        ('RLE BMP 2^28 x 1 saved as PNG (256 MiB picture, 8-bit)', [f['rle_line.bmp'], '-o', 'out.png']),
        ('RLE BMP 16384 x 16384 (8-bit, 256 MiB bitmap), saved as BMP', [f['rle_square.bmp'], '-o', 'out.bmp']),
        ('RLE BMP 1 x 2^28 (8-bit rows of 4 bytes: 1 GiB)', [f['rle_column.bmp'], '-o', 'out.bmp']),
        ('JPEG header claiming 16384 x 16384', [f['claims_huge.jpg'], '-o', 'out.bmp']),
        ('RLE BMP 2^26 x 1, blur', [f['rle_wide.bmp'], '--flou', '-o', 'out.bmp']),
        ('RLE BMP 2^26 x 1, negative (same size, no blur)', [f['rle_wide.bmp'], '--negatif', '-o', 'out.bmp']),
        ('BMP 16384 x 16385, 805 MB file', [f['big_header.bmp'], '-o', 'out.bmp']),
        ('HEIC whose size property claims 30000 x 30000', [f['claims_huge.heic'], '-o', 'out.bmp']),
        ('AVIF whose size property claims 30000 x 30000', [f['claims_huge.avif'], '-o', 'out.bmp']),
        ('JPEG XL header claiming 2^30 x 2^30', [f['claims_huge.jxl'], '-o', 'out.bmp']),
        ('HEIC grid whose own data claims far more than its size property (found by fuzzing)',
         [os.path.join(root, 'tests/native/fixtures/fuzz/heic/grid-of-a-giant-picture.heic'), '-o', 'out.bmp']),
        ('lossy WebP 16383 x 16383, damaged coded data', [f['damaged_lossy.webp'], '-o', 'out.bmp']),
        ('TIFF 16384 x 16384 RGBA in one Deflate strip (768 MiB picture)', [f['one_strip_rgba.tif'], '-o', 'out.bmp']),
        ('TIFF 16384 x 8192 16-bit RGBA in one Deflate strip (384 MiB picture)', [f['one_strip_rgba16.tif'], '-o', 'out.bmp']),
        ('TIFF 1 x 1 in one 16384 x 16384 tile', [f['huge_tile.tif'], '-o', 'out.bmp']),
        ('GIF 1 x 1 screen, first frame 65535 x 65535', [f['huge_frame.gif'], '-o', 'out.bmp']),
        ('lossless WebP 16383 x 16383 of one colour with alpha, no transform (768 MiB picture)', [f['lossless.webp'], '-o', 'out.bmp']),
    ]
    print('| input (file size) | exit | answer | wall s | CPU s | peak MB |')
    print('|---|---|---|---|---|---|')
    only = sys.argv[2] if len(sys.argv) > 2 else None
    for label, args in cases:
        if only and only not in label:
            continue
        code, said, wall, cpu, peak = measure(args)
        print(f'| {label} ({size(args[0]):,} B) | {code} | {said[:70]} | {wall:.2f} | {cpu:.2f} | {peak:.0f} |')
        for n in ('out.bmp', 'out.png'):
            if os.path.exists(n):
                os.remove(n)
    if not only:
        killed_saves()
        long_name()
    for n in list(f.values()) + ['flat.pgm', 'flat.jpg', 'small.pgm', 'small.jpg'] + SMALL_NEW:
        os.remove(n)


def grown(name):
    try:
        return os.path.getsize(name) > 0
    except OSError:
        return False


def killed_saves():
    """Saves of a 6000 x 4000 BMP killed while writing, then one that finishes: what is left."""
    with open('src.bmp', 'wb') as f:
        f.write(bmp(6000, 4000, 24, 0, 0, bytes(6000 * 4000 * 3)))
    for i in range(10):
        # Killed once its temporary file has started to grow.
        p = subprocess.Popen([cli, 'src.bmp', '--negatif', '-o', 'target.bmp'])
        while p.poll() is None and not any(n.endswith('.tmp') and grown(n) for n in os.listdir('.')):
            time.sleep(0.002)
        p.send_signal(signal.SIGKILL)
        p.wait()
        if i == 0:
            print('\nA killed save left: ' + ', '.join(n for n in os.listdir('.') if n.endswith('.tmp')))
    before = [n for n in os.listdir('.') if n.endswith('.tmp')]
    before_bytes = sum(os.path.getsize(n) for n in before)
    subprocess.run([cli, 'src.bmp', '--negatif', '-o', 'target.bmp'], check=True)
    after = [n for n in os.listdir('.') if n.endswith('.tmp')]
    print(f'10 saves killed while writing left {len(before)} temporary file(s) '
          f'({before_bytes:,} B); the next save of the same target left {len(after)}.')
    for n in ['src.bmp', 'target.bmp'] + after:
        if os.path.exists(n):
            os.remove(n)


def long_name():
    with open('src.bmp', 'wb') as f:
        f.write(bmp(8, 8, 24, 0, 0, bytes(8 * 8 * 3)))
    results = []
    for n in (243, 250, 255):
        name = 'n' * (n - 4) + '.bmp'
        ok = subprocess.run([cli, 'src.bmp', '--negatif', '-o', name]).returncode == 0 and os.path.exists(name)
        results.append(f'{n} bytes: {"saved" if ok else "FAILED"}')
        if os.path.exists(name):
            os.remove(name)
    os.remove('src.bmp')
    print('Names of ' + ', '.join(results) + '.')


if __name__ == '__main__':
    main()
