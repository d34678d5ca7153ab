"""Reads the PNG pictures the screenshot scripts check: 8-bit RGB or RGBA, no interlace."""
import struct
import zlib


class Picture:
    """A PNG file's header and its image data, inflated (each row still led by its filter byte)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            png = f.read()
        assert png[:8] == b"\x89PNG\r\n\x1a\n", path + ": not a PNG"
        self.width, self.height, self.depth, self.colour = struct.unpack(">IIBB", png[16:26])
        data, pos = b"", 8
        while pos < len(png):
            length, kind = struct.unpack(">I4s", png[pos:pos + 8])
            if kind == b"IDAT":
                data += png[pos + 8:pos + 8 + length]
            pos += 12 + length
        self.raw = zlib.decompress(data)
        self.channels = 3 if self.colour == 2 else 4
        self.stride = self.width * self.channels

    def rows(self):
        """The rows with their filters undone: one bytearray of stride bytes per row."""
        channels, stride = self.channels, self.stride
        rows, previous = [], bytearray(stride)
        for y in range(self.height):
            kind = self.raw[y * (stride + 1)]
            line = bytearray(self.raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b, c = previous[i], previous[i - channels] if i >= channels else 0
                if kind == 1: line[i] = (line[i] + a) & 255
                elif kind == 2: line[i] = (line[i] + b) & 255
                elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            rows.append(line)
            previous = line
        return rows

    def pixels(self):
        """A function (x, y) -> the (r, g, b) of that pixel."""
        rows, channels = self.rows(), self.channels
        return lambda x, y: tuple(rows[y][x * channels:x * channels + 3])
