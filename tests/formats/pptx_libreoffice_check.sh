#!/usr/bin/env bash
# tests/formats/pptx_libreoffice_check.sh <build folder>: a real presentation program opens
# every an_ and fu_ deck, and decks from writers nobody here wrote go through both jobs.
# pptxgenjs (a pinned version, installed into a temporary folder) writes a deck as an office
# script does, and LibreOffice Impress converts a deck it made itself to .pptx; with the
# table of deck shapes, qevra_pptx_outputs writes each one's an_ and fu_ decks. Impress
# (headless, private profile, one run) converts every deck to ODP; then each output must
# have its original's slides, the fu_ deck must show every unit the original shows, and the
# an_ deck the digits in their place and none of those units.
set -euo pipefail
build=${1:?usage: $0 <build folder>}
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qevra-pptx-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
pptxgenjs_version=3.12.0

soffice_run() {
  timeout 300 soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
    "$@" >>"$work/soffice.log" 2>&1 || {
    cat "$work/soffice.log"
    exit 1
  }
}

# --- pptxgenjs: text boxes, bullets, a table, notes and a picture.
mkdir -p "$work/npm" "$work/given"
npm install --silent --no-audit --no-fund --prefix "$work/npm" "pptxgenjs@$pptxgenjs_version" \
  >"$work/npm.log" 2>&1 || {
  cat "$work/npm.log"
  exit 1
}
cat >"$work/npm/deck.js" <<'JS'
const pptxgen = require("pptxgenjs");
const pptx = new pptxgen();
pptx.title = "社内向け資料";
pptx.author = "山田太郎";
const png = "image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
let slide = pptx.addSlide();
slide.addText("営業会議の議題", { x: 0.5, y: 0.3, w: 9, h: 1, fontSize: 32, bold: true });
slide.addText([
  { text: "売上の見通し", options: { bullet: true } },
  { text: "新しい取引先", options: { bullet: true } },
], { x: 0.5, y: 1.5, w: 9, h: 2 });
slide.addNotes("ここで数字を口頭で説明する");
slide = pptx.addSlide();
slide.addTable([[{ text: "地域" }, { text: "担当者" }], [{ text: "関東" }, { text: "佐藤" }]],
               { x: 0.5, y: 0.5, w: 6 });
slide.addImage({ data: png, x: 7, y: 0.5, w: 1, h: 1, altText: "佐藤さんの写真" });
pptx.writeFile({ fileName: process.argv[2] }).then(() => {});
JS
(cd "$work/npm" && node deck.js "$work/given/pptxgenjs.pptx")

# --- Impress: a deck it writes itself, from a flat ODP with notes.
cat >"$work/impress.fodp" <<'FODP'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:master-styles><style:master-page style:name="Default"/></office:master-styles>
 <office:body><office:presentation>
  <draw:page draw:name="page1" draw:master-page-name="Default">
   <draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">
    <draw:text-box><text:p>インプレスの表題</text:p><text:p>二つ目の段落</text:p></draw:text-box>
   </draw:frame>
   <presentation:notes><draw:frame presentation:class="notes" svg:x="2cm" svg:y="14cm"
     svg:width="17cm" svg:height="10cm"><draw:text-box><text:p>発表者のメモ</text:p>
     </draw:text-box></draw:frame></presentation:notes>
  </draw:page>
  <draw:page draw:name="page2" draw:master-page-name="Default">
   <draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">
    <draw:text-box><text:p>二枚目の本文</text:p></draw:text-box>
   </draw:frame>
  </draw:page>
 </office:presentation></office:body>
</office:document>
FODP
soffice_run --convert-to pptx --outdir "$work/given" "$work/impress.fodp"

"$build"/tests/qevra_pptx_outputs "$work/decks" "$work/given/pptxgenjs.pptx" \
  "$work/given/impress.pptx"
soffice_run --convert-to odp --outdir "$work/odp" "$work"/decks/*.pptx

python3 - "$work" <<'PY'
import html, os, re, sys, zipfile

work = sys.argv[1]

def shown(stem):
    """The slide count and the text (tags removed) Impress shows for deck `stem`."""
    path = os.path.join(work, "odp", stem + ".odp")
    if not os.path.exists(path):
        return None, ""
    with zipfile.ZipFile(path) as odp:
        content = odp.read("content.xml").decode("utf-8")
        styles = odp.read("styles.xml").decode("utf-8")
    text = html.unescape(re.sub(r"<[^>]+>", "\n", content + styles))
    return content.count("<draw:page "), text

def digits_for(i):
    seed = "7" + "0123456789"[i % 10:] + "31"
    return (seed * 200)[:200] + str(i)

def unescape(field):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), field)

failures = 0
decks = 0
for line in open(os.path.join(work, "decks", "checks.txt"), encoding="utf-8"):
    fields = line.rstrip("\n").split("\t")
    stem, units = fields[0], [unescape(f) for f in fields[1:]]
    decks += 1
    pages, original = shown(stem)
    an_pages, an = shown("an_" + stem)
    fu_pages, fu = shown("fu_" + stem)
    if pages is None or an_pages != pages or fu_pages != pages:
        print("%s: slides %s, an_ %s, fu_ %s" % (stem, pages, an_pages, fu_pages))
        failures += 1
        continue
    for i, unit in enumerate(units):
        pieces = [p for p in re.split(r"[\n\t]", unit) if p.strip()]
        if not pieces or not all(p in original for p in pieces):
            continue  # a unit Impress does not show (a layout's prompt, a diagram)
        for piece in pieces:
            if piece not in fu:
                print("%s: the fu_ deck does not show %r" % (stem, piece))
                failures += 1
            if len(piece) > 1 and not piece.isdigit() and piece in an:
                print("%s: the an_ deck shows %r" % (stem, piece))
                failures += 1
        if digits_for(i)[:40] not in an.replace("\n", ""):
            print("%s: the an_ deck does not show the digits of unit %d" % (stem, i))
            failures += 1
# Words of the decks from the other writers that are no units: alternative text and
# document properties, in no entry of either output.
secrets = {"pptxgenjs": ["佐藤さんの写真", "山田太郎", "社内向け資料"]}
for stem, words in secrets.items():
    for prefix in ("an_", "fu_"):
        with zipfile.ZipFile(os.path.join(work, "decks", prefix + stem + ".pptx")) as deck:
            everything = b"".join(deck.read(name) for name in deck.namelist()).decode("utf-8", "replace")
        for word in words:
            if word in everything:
                print("%s%s: holds %r" % (prefix, stem, word))
                failures += 1
if decks < 3:
    print("only %d decks were checked" % decks)
    failures += 1
print("%d decks, %d failures" % (decks, failures))
sys.exit(1 if failures else 0)
PY
