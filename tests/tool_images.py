"""Writes image files with Pillow for the reader tests, each beside the pixels
a reader must give for it.

    python3 tool_images.py <folder>

<folder>/source.rgba holds the 512 x 512 source image (bytes red, green, blue,
alpha). For each case NAME this writes NAME (the file Pillow saved) and
NAME.want.rgba (the image it was saved from, as red, green, blue, alpha),
then prints the names.
"""
import sys

from PIL import Image

folder = sys.argv[1]
size = (512, 512)
source = Image.frombytes("RGBA", size, open(folder + "/source.rgba", "rb").read())
red, green, blue, alpha = source.split()

# A palette image: the index of each pixel comes from its red channel, the
# palette holds 256 distinct colours, the first 200 of them translucent.
palette = []
for k in range(256):
    palette += [(k * 37 + 11) % 256, (k * 91 + 5) % 256, (k * 53 + 200) % 256]
paletted = red.copy().convert("P")
paletted.putpalette(palette)
paletted.info["transparency"] = bytes((k * 29 + 3) % 256 for k in range(200))
# Sixteen colours: the index from the green channel's top four bits.
paletted16 = green.point(lambda v: v >> 4).convert("P")
paletted16.putpalette(palette[:48])
# Gray at 16 bits: v * 257, so that either rounding to 8 bits gives v back.
gray16 = Image.frombytes("I;16", size, b"".join(bytes([v, v]) for v in green.tobytes()))

cases = {
    "pillow-rgba.dds": (source, {}),
    "pillow-rgba.png": (source, {}),
    "pillow-rgb.png": (source.convert("RGB"), {}),
    "pillow-gray.png": (green, {}),
    "pillow-gray-alpha.png": (Image.merge("LA", (green, alpha)), {}),
    "pillow-palette-transparent.png": (paletted, {"transparency": paletted.info["transparency"]}),
    "pillow-palette-4-bit.png": (paletted16, {"bits": 4}),
    "pillow-1-bit.png": (green.point(lambda v: 255 if v & 1 else 0).convert("1"), {}),
    "pillow-gray-16-bit.png": (gray16, {}),
}
for name, (image, options) in cases.items():
    image.save(folder + "/" + name, **options)
    if image.mode == "I;16":
        want = Image.frombytes("L", size, image.tobytes()[1::2])
    elif image.mode == "P" and "transparency" in options:
        want = image.convert("RGBA")
    else:
        want = image
    open(folder + "/" + name + ".want.rgba", "wb").write(want.convert("RGBA").tobytes())
    print(name)
