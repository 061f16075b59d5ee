#!/usr/bin/env python3
"""Renders every widget family for a set of sample entries into one folder, with an index.html
that shows them side by side.

usage: tools/render_gallery.py [--widgets PATH/TO/orvel-widgets] [--output DIR] [--scale S]

The sample artworks are made here with ImageMagick's `convert`; nothing is downloaded.
"""
import argparse
import base64
import html
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

FAMILIES = [
    ("systemSmall", 170, 170),
    ("systemMedium", 364, 170),
    ("systemLarge", 364, 382),
    ("systemExtraLarge", 748, 382),
]
REFERENCE_DATE_OFFSET = 978307200.0  # 2001-01-01 minus 1970-01-01, in seconds


def make_image(folder, name, *convert_arguments):
    path = folder / name
    subprocess.run(["convert", *convert_arguments, str(path)], check=True)
    return base64.b64encode(path.read_bytes()).decode("ascii")


def make_artworks(folder):
    art = {}
    art["sunset"] = make_image(
        folder, "sunset.jpg", "-size", "640x640", "gradient:#ff8a5c-#3a0f5e",
        "-fill", "#ffd36e", "-draw", "circle 320,300 320,180",
        "-fill", "#1d0b33", "-draw", "polygon 0,640 0,470 180,380 330,470 470,360 640,450 640,640",
        "-quality", "90")
    art["ocean"] = make_image(
        folder, "ocean.jpg", "-size", "640x640", "radial-gradient:#5ee7df-#0b3d91",
        "-fill", "none", "-stroke", "#e0fbff", "-strokewidth", "18",
        "-draw", "arc 120,120 520,520 200,340", "-draw", "arc 180,180 460,460 20,160",
        "-quality", "90")
    art["forest"] = make_image(
        folder, "forest.png", "-size", "640x640", "gradient:#c6f1a8-#144d2a",
        "-fill", "#0b2e18", "-draw", "polygon 80,600 200,260 320,600",
        "-draw", "polygon 260,600 400,180 540,600", "-fill", "#f4f1d0", "-draw", "circle 500,140 500,100")
    art["red"] = make_image(folder, "red.png", "-size", "640x640", "xc:#ff0000")
    thumbnails = []
    for index, (top, bottom) in enumerate([
        ("#ff5f6d", "#ffc371"), ("#2193b0", "#6dd5ed"), ("#cc2b5e", "#753a88"),
        ("#ee9ca7", "#ffdde1"), ("#42275a", "#734b6d"), ("#56ab2f", "#a8e063"), ("#f7971e", "#ffd200"),
    ]):
        thumbnails.append(make_image(folder, f"thumb{index}.png", "-size", "64x64", f"gradient:{top}-{bottom}"))
    return art, thumbnails


def queue(thumbnails, count, with_thumbnails=True):
    names = [
        ("Midnight City", "M83"), ("Archangel", "Burial"), ("Dreams", "Fleetwood Mac"),
        ("Teardrop", "Massive Attack"), ("Oblivion", "Grimes"), ("Genesis", "Justice"),
        ("Windowlicker", "Aphex Twin"),
    ]
    items = []
    for index in range(count):
        title, subtitle = names[index % len(names)]
        item = {"id": f"spotify:track:{index:04d}", "title": title, "subtitle": subtitle}
        if with_thumbnails and index != 3:  # one item shows the placeholder thumbnail
            item["thumbnailData"] = thumbnails[index % len(thumbnails)]
        items.append(item)
    return items


def sample_entries(art, thumbnails):
    now = time.time() - REFERENCE_DATE_OFFSET
    speaker = {"id": "5fa1c0de", "name": "Living Room", "type": "Speaker", "supportsVolume": True, "volumePercent": 65}
    base = {
        "date": now, "appearance": "artworkFirst", "clickAction": "openOrvel", "isHostActive": True,
        "playbackUpdatedAt": now - 42, "upNext": [],
    }
    entries = []

    def add(name, **fields):
        entry = dict(base)
        entry.update(fields)
        entries.append((name, {key: value for key, value in entry.items() if value is not None}))

    add("playing-with-artwork", title="Golden Hour", artist="The Daylight Choir", album="Summer Tapes",
        state="playing", progressMs=61_500, durationMs=214_000, isSaved=True, artworkData=art["sunset"],
        device=speaker, upNext=queue(thumbnails, 4))
    add("paused-long-title",
        title="A Remarkably Long Song Title That Will Never Fit On One Line (Extended Remix)",
        artist="An Artist With A Very Long Name Featuring Several Other Artists", album="Long Names, Vol. 2",
        playlistName="Late Night Drive", state="paused", progressMs=2_712_000, durationMs=3_723_000,
        isSaved=False, artworkData=art["ocean"], device=dict(speaker, volumePercent=30), upNext=queue(thumbnails, 3))
    add("idle", title="Nightcall", artist="Kavinsky", album="OutRun", state="idle", progressMs=120_000,
        durationMs=258_000, artworkData=art["forest"], device=speaker, upNext=queue(thumbnails, 2))
    add("no-artwork-neutral-dark", title="Untitled Demo", artist="Someone", album="Sketches", state="playing",
        progressMs=30_000, durationMs=180_000, isSaved=False, appearance="neutralDark",
        device={"id": "kitchen", "name": "Kitchen", "type": "Speaker", "supportsVolume": False})
    add("this-device-empty-queue", title="Clair de Lune", artist="Claude Debussy", album="Suite bergamasque",
        state="playing", progressMs=95_000, durationMs=301_000, isSaved=True, artworkData=art["red"],
        device={"id": "orvel.local", "name": "This Computer", "type": "Computer", "supportsVolume": True,
                "volumePercent": 80})
    add("seven-queued", title="Intro", artist="The xx", album="xx", state="playing", progressMs=12_000,
        durationMs=127_000, isSaved=False, artworkData=art["ocean"],
        device={"name": "Headphones", "type": "Headphones", "supportsVolume": True},
        upNext=queue(thumbnails, 7))
    for click_action in ("doNothing", "openOrvel", "openPlayer"):
        add(f"not-running-{click_action}", title="Golden Hour", artist="The Daylight Choir", album="Summer Tapes",
            state="paused", progressMs=61_500, durationMs=214_000, artworkData=art["sunset"],
            clickAction=click_action, isHostActive=False)
    return entries


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--widgets", default=str(root / "build/release/src/app/orvel-widgets"))
    parser.add_argument("--output", default=str(root / "gallery"))
    parser.add_argument("--scale", default="2")
    arguments = parser.parse_args()
    widgets = pathlib.Path(arguments.widgets)
    if not widgets.is_file():
        print(f"render_gallery: no executable at {widgets} (pass --widgets)", file=sys.stderr)
        return 2
    if shutil.which("convert") is None:
        print("render_gallery: ImageMagick's convert is needed for the sample artworks", file=sys.stderr)
        return 2
    output = pathlib.Path(arguments.output)
    output.mkdir(parents=True, exist_ok=True)

    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        art, thumbnails = make_artworks(scratch)
        rows = []
        for name, entry in sample_entries(art, thumbnails):
            entry_path = output / f"{name}.entry.json"
            entry_path.write_text(json.dumps(entry))
            cells = []
            for family, width, height in FAMILIES:
                picture = f"{name}-{family}.png"
                subprocess.run([str(widgets), "render", "--family", family, "--entry", str(entry_path),
                                "--scale", arguments.scale, "--output", str(output / picture)], check=True)
                cells.append(f'<td><img src="{html.escape(picture)}" width="{width}" height="{height}" '
                             f'alt="{html.escape(name)} {family}"></td>')
            rows.append(f"<tr><th>{html.escape(name)}</th>{''.join(cells)}</tr>")

    header = "".join(f"<th>{family}</th>" for family, _, _ in FAMILIES)
    (output / "index.html").write_text(f"""<!doctype html>
<html><head><meta charset="utf-8"><title>Now Playing widget gallery</title>
<style>
body {{ background: #6b7a8f linear-gradient(135deg, #8e9eab, #4b5d73); font: 13px Inter, sans-serif; color: #fff; }}
td, th {{ padding: 10px; vertical-align: top; text-align: left; }}
</style></head>
<body><table><tr><th></th>{header}</tr>
{chr(10).join(rows)}
</table></body></html>
""")
    print(output / "index.html")
    return 0


if __name__ == "__main__":
    sys.exit(main())
