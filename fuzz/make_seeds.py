#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora below fuzz/corpus/: valid inputs of every kind the
targets read, and hostile ones (path escapes, links, bombs, lying headers). Found regressions are
added beside them by hand and are not touched here."""
import io
import json
import os
import shutil
import stat
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(HERE, "corpus")


def write(kind, name, data):
    os.makedirs(os.path.join(CORPUS, kind), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(CORPUS, kind, name), "wb") as f:
        f.write(data)


def png(width, height, rgba=b"\x20\x80\xc0\xff"):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + rgba * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def png_claiming(width, height):
    # A valid header for a picture far too large to hold, followed by almost no data.
    data = png(1, 1)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    ihdr = b"IHDR" + header
    return data[:8] + struct.pack(">I", 13) + ihdr + struct.pack(">I", zlib.crc32(ihdr)) + data[33:]


def gif():
    return (b"GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x00\x00\x00\x00\x00"
            b",\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84\x51\x00;")


def bmp(width, height):
    row = (b"\x00\x80\xff" * width).ljust((width * 3 + 3) // 4 * 4, b"\x00")
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def jpeg_with_orientation(jpeg, orientation):
    # An APP1 Exif segment holding only the orientation tag, right after the start marker.
    tiff = b"MM\x00\x2a\x00\x00\x00\x08" + struct.pack(">H", 1) + struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + b"\x00\x00\x00\x00"
    body = b"Exif\x00\x00" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:]


def templates():
    for name in sorted(os.listdir(os.path.join(ROOT, "resources", "templates"))):
        with open(os.path.join(ROOT, "resources", "templates", name, "template.xml"), "rb") as f:
            write("template", "shipped-" + name.lower().replace(" ", "-") + ".xml", f.read())
    head = '<?xml version="1.0" encoding="UTF-8"?>\n'
    write("template", "minimal.xml", head + '<Template Width="10" Height="10"><Elements/></Template>')
    write("template", "image-escape.xml", head +
          '<Template Name="x" Width="100" Height="80"><Elements>'
          '<Image Name="i" Width="50" Height="40" Left="0" Top="0" ZIndex="1" ImagePath="../../../../etc/passwd"/>'
          '<Image Name="j" Width="50" Height="40" Left="5" Top="5" ZIndex="2" ImagePath="picture.png"/>'
          '<Image Name="k" Width="50" Height="40" Left="5" Top="5" ZIndex="3" ImagePath="/"/>'
          '</Elements></Template>')
    write("template", "huge-page.xml", head +
          '<Template Width="2000000000" Height="2000000000" BackgroundColor="#ff0000"><Elements>'
          '<Rectangle Width="99999999999999999999" Height="-5" Left="-9223372036854775808" Top="1e308" ZIndex="-1" Thickness="1e300" Rotation="NaN"/>'
          '</Elements></Template>')
    write("template", "entities.xml", '<?xml version="1.0"?>\n<!DOCTYPE Template [<!ENTITY a "aaaaaaaaaa">'
          '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">'
          '<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>\n'
          '<Template Width="20" Height="20"><Elements><Text Name="&d;" Text="&d;" Width="20" Height="20" FontSize="Auto"/></Elements></Template>')
    write("template", "deep.xml", head + '<Template Width="5" Height="5"><Elements>' + "<Text>" * 2000 + "</Text>" * 2000 + "</Elements></Template>")
    write("template", "text-extremes.xml", head +
          '<Template Width="300" Height="200"><Elements>'
          '<Text Name="t" Width="300" Height="200" FontSize="99999" FontName="No Such Font" Text="W" ShadowRadius="100000" ShadowDepth="-100000" ShadowDirection="1e30" IsBold="Yes" IsItalic="1"/>'
          '<UserDataElement Width="0" Height="0" FontSize="Auto" DataElementEnum="Caption" Text=""/>'
          '<UserDataElement Width="1" Height="100000" FontSize="-7" DataElementEnum="Bogus"/>'
          '<Photo Width="40" Height="40" Thickness="30" PhotoNumber="-3"/>'
          '<ProfilePhoto Width="40" Height="40" Overlay="Square"/>'
          '<Ellipse Width="40" Height="40" Thickness="-2" Color="not a colour" BackgroundColor="#12"/>'
          '</Elements></Template>')


def records():
    photo = {"images": {"standard_resolution": {"url": "https://127.0.0.1/p.jpg"}}}
    samples = {
        "instagram.json": dict(photo, id="123_456", created_time="1409133725", link="https://www.example.test/p/1",
                               user={"username": "maya.lens", "profile_picture": "https://127.0.0.1/u/maya.jpg"},
                               caption={"text": "Dancing all night"}),
        "twitter.json": dict(photo, id="9876543210", source="twitter", created_time="Wed Aug 27 13:08:45 +0000 2008",
                             user={"username": "sam_on_tour"}, caption=None, link=None),
        "numbers.json": {"id": "n1", "created_time": 8.64e12 + 1, "images": {}, "user": {"username": 7}},
        "negative-time.json": {"id": "n2", "created_time": "-62135596800.5e3xyz", "images": 3, "caption": {"text": ["a"]}},
        "unsafe-id.json": {"id": "../../x", "images": None},
        "no-id.json": {"user": {"username": "nobody"}},
        "not-object.json": [1, 2, 3],
    }
    for name, value in samples.items():
        write("media_record", name, json.dumps(value))
    write("media_record", "deep.json", '{"id":"d","caption":' + "[" * 5000 + "]" * 5000 + "}")
    write("media_record", "bad-utf8.json", b'{"id":"\xff\xfe","link":"http://www.\xc3(x"}')
    write("media_record", "twitter-odd-date.json", json.dumps({"id": "t2", "source": "twitter", "created_time": "Mon Feb 30 25:61:61 +9999 99999"}))


def archive(name, entries, compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as z:
        for entry in entries:
            info, data = entry
            z.writestr(info, data)
    write("zip", name, buffer.getvalue())


def archives():
    folder = os.path.join(ROOT, "resources", "templates", "Golden Gala")
    archive("template.zip", [("Golden Gala/template.xml", open(os.path.join(folder, "template.xml"), "rb").read()),
                             ("Golden Gala/small.png", png(4, 4))])
    archive("escapes.zip", [("../up.txt", b"up"), ("a/../../up2.txt", b"up"), ("/tmp/absolute.txt", b"abs"),
                            ("..\\back.txt", b"back"), ("C:/drive.txt", b"drive"), ("ok/inside.txt", b"fine")])
    link = zipfile.ZipInfo("link")
    link.create_system = 3
    link.external_attr = (stat.S_IFLNK | 0o777) << 16
    archive("symlink.zip", [(link, b".."), ("link/through.txt", b"through the link"),
                            (zipfile.ZipInfo("dir/"), b""), ("dir/file.txt", b"x")])
    archive("duplicates.zip", [("same.txt", b"one"), ("same.txt", b"two"), ("same.txt/", b"")])
    archive("bomb.zip", [("zeros.bin", b"\0" * (4 << 20))])
    archive("stored.zip", [("plain.txt", b"stored, not deflated")], zipfile.ZIP_STORED)
    with open(os.path.join(CORPUS, "zip", "template.zip"), "rb") as f:
        whole = f.read()
    write("zip", "truncated.zip", whole[: len(whole) // 2])
    # The local header claims a much smaller size than the data written.
    lying = bytearray(open(os.path.join(CORPUS, "zip", "stored.zip"), "rb").read())
    struct.pack_into("<I", lying, 22, 3)
    write("zip", "lying-size.zip", bytes(lying))
    shutil.copy(os.path.join(ROOT, "tests", "data", "zip", "infozip-encrypted.zip"),
                os.path.join(CORPUS, "zip", "encrypted.zip"))


def images():
    write("image", "small.png", png(6, 4))
    write("image", "huge-header.png", png_claiming(60000, 60000))
    write("image", "wide-header.png", png_claiming(1 << 30, 1))
    write("image", "small.gif", gif())
    write("image", "small.bmp", bmp(5, 3))
    write("image", "svg.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="100000"><circle r="5"/></svg>')
    jpeg = open(os.path.join(ROOT, "resources", "frontend", "api", "3.4", "profiles", "jonas_beats.jpg"), "rb").read()
    write("image", "profile.jpg", jpeg)
    write("image", "rotated.jpg", jpeg_with_orientation(jpeg, 6))
    write("image", "truncated.jpg", jpeg[: len(jpeg) // 3])


def bridge_messages():
    record = json.dumps({"id": "123_456", "images": {"standard_resolution": {"url": "https://127.0.0.1/p.jpg"}},
                         "user": {"username": "maya.lens"}, "created_time": "1409133725"})
    messages = {
        "add-image.txt": ("addImage", json.dumps([record])),
        "add-image-unsafe-id.txt": ("addImage", json.dumps([json.dumps({"id": "../../x"})])),
        "add-image-object.txt": ("addImage", json.dumps([{"id": "not a string body"}])),
        "print-image.txt": ("printImage", '["123_456"]'),
        "print-image-number.txt": ("printImage", "[123456]"),
        "logger.txt": ("logger", '["hello from the page"]'),
        "logger-null.txt": ("logger", "[null]"),
        "logger-object.txt": ("logger", '[{"a":[1,2.5e300,true,null]}]'),
        "enter-fullscreen.txt": ("enterFullscreen", '[""]'),
        "exit-fullscreen.txt": ("exitFullscreen", "[]"),
        "is-full-screen.txt": ("isFullScreen", "[true]"),
        "no-name.txt": ("", '["no name"]'),
        "wrong-case.txt": ("AddImage", '["wrong case"]'),
        "two-bodies.txt": ("addImage", '["a","b"]'),
    }
    for name, (channel, body) in messages.items():
        write("script_bridge", name, channel + "\n" + body)


if __name__ == "__main__":
    templates()
    records()
    archives()
    images()
    bridge_messages()
