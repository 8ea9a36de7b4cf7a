// tests/kinds/pptx_resave.cc
//
// A PowerPoint an_ file that LibreOffice Impress opened and saved again as PowerPoint.
#include "tests/support/kind_resave.h"
#include "tests/support/temp_dir.h"

namespace qevra::testing {
namespace {

namespace fs = std::filesystem;

// A deck as Impress writes one from its own flat format: two slides, a title with text
// beyond U+FFFF, a body of several paragraphs (one empty, one of several blocks, one with
// a date field and a slide-number field, which Impress computes again when it opens a
// deck) and speaker notes.
constexpr char kDeck[] = R"fodp(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
    xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
    xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
    xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
    xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
    office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
  <office:master-styles>
    <style:master-page style:name="Default"/>
  </office:master-styles>
  <office:body>
    <office:presentation>
      <draw:page draw:name="page1" draw:master-page-name="Default">
        <draw:frame svg:x="2cm" svg:y="2cm" svg:width="24cm" svg:height="3cm">
          <draw:text-box><text:p>四半期の報告 🍣</text:p></draw:text-box>
        </draw:frame>
        <draw:frame svg:x="2cm" svg:y="6cm" svg:width="24cm" svg:height="8cm">
          <draw:text-box>
            <text:p>売上は前年より一割増えました。東京と大阪の両方で伸びています。</text:p>
            <text:p/>
            <text:p>作成日 <text:date style:data-style-name="N2" text:date-value="2024-01-02">2024/01/02</text:date> 現在、<text:page-number>1</text:page-number> ページ</text:p>
          </draw:text-box>
        </draw:frame>
        <presentation:notes>
          <draw:frame presentation:class="notes" svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="10cm">
            <draw:text-box><text:p>話す順番に注意</text:p></draw:text-box>
          </draw:frame>
        </presentation:notes>
      </draw:page>
      <draw:page draw:name="page2" draw:master-page-name="Default">
        <draw:frame svg:x="2cm" svg:y="2cm" svg:width="24cm" svg:height="3cm">
          <draw:text-box><text:p>まとめ</text:p></draw:text-box>
        </draw:frame>
      </draw:page>
    </office:presentation>
  </office:body>
</office:document>
)fodp";

const bool kAdded = KindRegistry<KindResave>::Instance().Add(
    u".pptx", {.write_plain =
                   [](const fs::path& path) {
                     const testing_support::TempDir dir;
                     const fs::path deck =
                         testing_support::WriteFile(dir, path.stem().string() + ".fodp", kDeck);
                     return SaveWithLibreOffice(deck, "pptx:Impress MS PowerPoint 2007 XML",
                                                path.parent_path());
                   },
               .resaves = {{.program = "LibreOffice Impress, PowerPoint format",
                            .save = [](const fs::path& an_file, const fs::path& out_dir) {
                              return SaveWithLibreOffice(
                                  an_file, "pptx:Impress MS PowerPoint 2007 XML", out_dir);
                            }}}});

}  // namespace
}  // namespace qevra::testing
