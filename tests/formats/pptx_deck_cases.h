// tests/formats/pptx_deck_cases.h
//
// The table of deck shapes the PowerPoint tests go through: each a small deck with the
// units it holds in reading order, words of the deck that are not units and must be in
// neither output, parts that must be left out and fragments the fu_ deck keeps. Also used
// by the tool that has LibreOffice Impress open the outputs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/formats/pptx_decks.h"

namespace qevra::formats::pptx_decks {

// A digit string for unit `i`, as long as the cipher's would be, and different per unit.
inline std::u16string DigitsFor(std::size_t i) {
  // Repeats a seed of "7", the digits from i % 10 onward, and "31", cut to 200 units, then appends
  // i in decimal. For i = 12 the seed is "72345678931", and "12" follows the 200 units. The
  // appended number keeps every unit's string distinct.
  std::u16string digits;
  const std::u16string seed = u"7" + std::u16string(u"0123456789").substr(i % 10) + u"31";
  while (digits.size() < 200)
    digits += seed;
  digits.resize(200);
  // std::to_string yields ASCII digits, so each char widens to char16_t with its value unchanged.
  for (const char c : std::to_string(i))
    digits.push_back(static_cast<char16_t>(c));
  return digits;
}

// A DrawingML field of the given type that shows `text`. The id is a fixed GUID, the same for
// every field built here.
inline std::string Field(std::string_view type, std::string_view text) {
  return "<a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"" + std::string(type) +
         "\"><a:rPr lang=\"ja-JP\"/><a:t>" + std::string(text) + "</a:t></a:fld>";
}

// A run whose rPr sets b and err. A unit is expected to carry only the words inside its <a:t>.
inline std::string BoldRun(std::string_view text) {
  return "<a:r><a:rPr lang=\"ja-JP\" b=\"1\" err=\"1\"/><a:t>" + std::string(text) + "</a:t></a:r>";
}

// A SmartArt data part with a "doc" point whose paragraph is empty and a second point holding
// `text`. Its extension names rIdDr, the drawing relationship that SmartArtLinks adds.
inline std::string SmartArtData(std::string_view text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><dgm:dataModel "
         "xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dgm:ptLst>"
         "<dgm:pt modelId=\"{1}\" type=\"doc\"><dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/>"
         "<a:lstStyle/><a:p><a:endParaRPr lang=\"ja-JP\"/></a:p></dgm:t></dgm:pt>"
         "<dgm:pt modelId=\"{2}\"><dgm:prSet phldrT=\"[Text]\"/><dgm:spPr/><dgm:t><a:bodyPr/>"
         "<a:lstStyle/><a:p><a:r><a:rPr lang=\"ja-JP\"/><a:t>" +
         std::string(text) +
         "</a:t></a:r></a:p></dgm:t></dgm:pt></dgm:ptLst><dgm:cxnLst/><dgm:bg/><dgm:whole/>"
         "<dgm:extLst><a:ext uri=\"http://schemas.microsoft.com/office/drawing/2008/diagram\">"
         "<dsp:dataModelExt xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" "
         "relId=\"rIdDr\" minVer=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>"
         "</a:ext></dgm:extLst></dgm:dataModel>";
}

// A graphic frame of the diagram kind. Its relIds name `data_id` for the data and the fixed ids
// rIdLo, rIdQs and rIdCs that SmartArtLinks also uses.
inline std::string SmartArtFrame(int id, std::string_view data_id) {
  return Frame(id, "http://schemas.openxmlformats.org/drawingml/2006/diagram",
               "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
               "r:dm=\"" +
                   std::string(data_id) + "\" r:lo=\"rIdLo\" r:qs=\"rIdQs\" r:cs=\"rIdCs\"/>");
}

// The slide relationships for one diagram: the data part numbered `n`, shared layout, style and
// colours parts, and the drawing cache. Only the drawing cache sets type_family, to the Microsoft
// relationships family.
inline std::vector<Link> SmartArtLinks(std::string_view data_id, std::string_view n) {
  const std::string m = "http://schemas.microsoft.com/office/2007/relationships/";
  return {{.id = std::string(data_id),
           .type = "diagramData",
           .target = "../diagrams/data" + std::string(n) + ".xml"},
          {.id = "rIdLo", .type = "diagramLayout", .target = "../diagrams/layout1.xml"},
          {.id = "rIdQs", .type = "diagramQuickStyle", .target = "../diagrams/quickStyle1.xml"},
          {.id = "rIdCs", .type = "diagramColors", .target = "../diagrams/colors1.xml"},
          {.id = "rIdDr",
           .type = "diagramDrawing",
           .target = "../diagrams/drawing1.xml",
           .type_family = m}};
}

// The four diagram parts besides the data. The drawing cache holds `cached_text` as plain
// DrawingML text. The SmartArt case passes the same words to SmartArtData and lists the drawing
// entry as dropped, so those words can only come from reading the data part.
inline std::vector<Extra> SmartArtParts(std::string_view cached_text) {
  const std::string dgm = "application/vnd.openxmlformats-officedocument.drawingml.diagram";
  const std::string empty_layout =
      "<dgm:layoutDef xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>";
  return {
      {.name = "ppt/diagrams/layout1.xml",
       .bytes = empty_layout,
       .content_type = dgm + "Layout+xml"},
      {.name = "ppt/diagrams/quickStyle1.xml",
       .bytes =
           "<dgm:styleDef xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>",
       .content_type = dgm + "Style+xml"},
      {.name = "ppt/diagrams/colors1.xml",
       .bytes = "<dgm:colorsDef "
                "xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>",
       .content_type = dgm + "Colors+xml"},
      {.name = "ppt/diagrams/drawing1.xml",
       .bytes =
           "<dsp:drawing xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dsp:spTree>"
           "<a:p><a:r><a:t>" +
           std::string(cached_text) + "</a:t></a:r></a:p></dsp:spTree></dsp:drawing>",
       .content_type = "application/vnd.ms-office.drawingml.diagramDrawing+xml"},
  };
}

// One deck together with what both outputs must show; `units` is in the order the reader is
// expected to yield them.
struct DeckCase {
  const char* rule;
  Deck deck;
  std::vector<std::u16string> units;
  std::vector<std::string> secrets;  // besides the units: in neither output
  std::vector<std::string> dropped;  // entry names in neither output
  std::vector<std::string> kept;     // fragments the fu_ deck still holds
};

inline std::vector<DeckCase> DeckCases() {
  // Marks a title placeholder; it is used by the first case and by the Strict case.
  const std::string title_ph = "type=\"title\"";
  std::vector<DeckCase> cases;
  // The core and app properties and the thumbnail repeat the title, and the core properties also
  // name the creator. All three docProps entries must leave both outputs, while the bullet
  // character and the end-paragraph size stay in the fu_ deck.
  cases.push_back(
      {"title and bullets; the thumbnail and properties that repeat the title go",
       {.slides = {{.shapes =
                        Sp(2, P("四半期報告"), title_ph) +
                        Sp(3,
                           "<a:p><a:pPr marL=\"342900\" indent=\"-342900\"><a:buChar "
                           "char=\"•\"/></a:pPr>" +
                               BoldRun("売上 増加") +
                               "<a:endParaRPr lang=\"ja-JP\" sz=\"1800\"/></a:p>" + P("費用 削減"),
                           "idx=\"1\"")}},
        .package_links =
            {{.id = "rId2",
              .type = "metadata/core-properties",
              .target = "docProps/core.xml",
              .type_family = "http://schemas.openxmlformats.org/package/2006/relationships/"},
             {.id = "rId3", .type = "extended-properties", .target = "docProps/app.xml"},
             {.id = "rId4",
              .type = "metadata/thumbnail",
              .target = "docProps/thumbnail.jpeg",
              .type_family = "http://schemas.openxmlformats.org/package/2006/relationships/"}},
        .extras = {{.name = "docProps/core.xml",
                    .bytes =
                        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/"
                        "2006/metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/"
                        "1.1/\"><dc:title>四半期報告</dc:title><dc:creator>山田太郎</dc:creator>"
                        "</cp:coreProperties>",
                    .content_type = "application/vnd.openxmlformats-package.core-properties+xml"},
                   {.name = "docProps/app.xml",
                    .bytes = "<Properties><TitlesOfParts>四半期報告</TitlesOfParts></Properties>",
                    .content_type =
                        "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
                   {.name = "docProps/thumbnail.jpeg", .bytes = "JFIF 四半期報告の絵"}}},
       {u"四半期報告", u"売上 増加", u"費用 削減"},
       {"山田太郎", "JFIF", "Click to edit Master title style"},
       {"docProps/core.xml", "docProps/app.xml", "docProps/thumbnail.jpeg"},
       {"<a:buChar char=\"•\"/>", "sz=\"1800\"", "<a:normAutofit fontScale=\"90000\"/>"}});
  // The first cell spans two columns and the next one carries hMerge, so it is covered on screen.
  // Its text is still expected as a unit, in row order.
  cases.push_back(
      {"a table row by row, the cell a merge covers included",
       {.slides = {{.shapes =
                        Table(4, {{{.attributes = " gridSpan=\"2\"", .paragraphs = P("見出し")},
                                   {.attributes = " hMerge=\"1\"", .paragraphs = P("隠れた文字")}},
                                  {{.paragraphs = P("左下")}, {.paragraphs = P("右下")}}})}}},
       {u"見出し", u"隠れた文字", u"左下", u"右下"},
       {},
       {},
       {"gridSpan=\"2\"", "hMerge=\"1\""}});
  // Group 3 holds Group 4 and then shape 6, so the inner text precedes the outer text, following
  // the order of the markup.
  cases.push_back({"a group in a group, in document order",
                   {.slides = {{.shapes = Sp(2, P("最初")) +
                                          Group(3, Group(4, Sp(5, P("内側"))) + Sp(6, P("外側"))) +
                                          Sp(7, P("最後"))}}},
                   {u"最初", u"内側", u"外側", u"最後"},
                   {},
                   {},
                   {"name=\"Group 4\""}});
  // Notes units follow their own slide's units and come before the next slide's. The notes shape
  // holding only a slidenum field yields no unit.
  cases.push_back(
      {"speaker notes after their slide; a notes page number alone is not a unit",
       {.slides = {{.shapes = Sp(2, P("本文")),
                    .notes = Sp(2, P("話す内容"), "type=\"body\" idx=\"1\"") +
                             Sp(3, "<a:p>" + Field("slidenum", "1") + "</a:p>", "type=\"sldNum\"")},
                   {.shapes = Sp(2, P("二枚目"))}}},
       {u"本文", u"話す内容", u"二枚目"},
       {},
       {},
       {"type=\"slidenum\""}});
  // The first paragraph joins two runs around a field into the single unit "第3頁です". The paragraphs
  // holding only a field, and the empty <a:p/>, give no unit, and the date stays in the fu_ deck.
  cases.push_back(
      {"fields inside a sentence are text; a slide number or date alone is not a unit",
       {.slides = {{.shapes =
                        Sp(2, "<a:p>" + BoldRun("第") + Field("slidenum", "3") + BoldRun("頁です") +
                                  "</a:p>" + "<a:p>" + Field("slidenum", "3") + "</a:p>" + "<a:p>" +
                                  Field("datetime1", "2026/12/17") + "</a:p><a:p/>")}}},
       {u"第3頁です"},
       {},
       {},
       {"<a:t>2026/12/17</a:t>", "type=\"datetime1\""}});
  // <a:br> becomes "\n" within the one unit, and the tab inside the run is kept as it is.
  cases.push_back({"a line break and a tab inside one paragraph",
                   {.slides = {{.shapes = Sp(2, "<a:p>" + BoldRun("一行目") +
                                                    "<a:br><a:rPr lang=\"ja-JP\"/></a:br>" +
                                                    BoldRun("二行目\t終わり") + "</a:p>")}}},
                   {u"一行目\n二行目\t終わり"},
                   {},
                   {},
                   {"<a:br>"}});
  // 𠮷 and 🍣 are surrogate pairs in UTF-16, and the &amp;, &lt; and &gt; escapes are expected
  // decoded in the unit.
  cases.push_back({"Japanese with characters beyond the basic plane, and escapes",
                   {.slides = {{.shapes = Sp(2, P("𠮷野家で🍣 &amp; &lt;tag&gt;"))}}},
                   {u"𠮷野家で🍣 & <tag>"},
                   {},
                   {},
                   {}});
  // Both slides' texts are units and the hidden flag is kept, but the slide's name must appear in
  // neither output.
  cases.push_back({"a hidden slide is read and stays hidden; the slide's name goes",
                   {.slides = {{.shapes = Sp(2, P("秘密の案")), .hidden = true, .name = "案の名前"},
                               {.shapes = Sp(2, P("公開"))}}},
                   {u"秘密の案", u"公開"},
                   {"案の名前"},
                   {},
                   {}});
  // The chart frame, shape 3, yields no unit. Its cached label, its embedded workbook and the
  // timing that targets spid 3 must leave both outputs, and the chart and workbook entries are
  // dropped.
  cases.push_back(
      {"a chart goes with its cache, its workbook and the animation that names it",
       {.slides = {{.shapes =
                        Sp(2, P("グラフの説明")) +
                        Frame(3, "http://schemas.openxmlformats.org/drawingml/2006/chart",
                              "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/"
                              "2006/chart\" r:id=\"rIdC\"/>"),
                    .after_tree =
                        "<p:timing><p:tnLst><p:par><p:cTn id=\"1\"><p:childTnLst><p:set>"
                        "<p:cBhvr><p:cTn id=\"2\"/><p:tgtEl><p:spTgt spid=\"3\"/></p:tgtEl>"
                        "</p:cBhvr></p:set></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>",
                    .links = {{.id = "rIdC", .type = "chart", .target = "../charts/chart1.xml"}}}},
        .extras =
            {{.name = "ppt/charts/chart1.xml",
              .bytes = "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/"
                       "chart\"><c:strCache><c:pt><c:v>売上ラベル</c:v></c:pt></c:strCache>"
                       "</c:chartSpace>",
              .content_type = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"},
             {.name = "ppt/charts/_rels/chart1.xml.rels",
              .bytes =
                  Rels({{.id = "rId1", .type = "package", .target = "../embeddings/Book1.xlsx"}},
                       false)},
             {.name = "ppt/embeddings/Book1.xlsx", .bytes = "埋め込み秘密"}}},
       {u"グラフの説明"},
       {"売上ラベル", "埋め込み秘密", "p:timing"},
       {"ppt/charts/chart1.xml", "ppt/embeddings/Book1.xlsx"},
       {}});
  // The image bytes from PngBytes are kept. The picture's descr and title must be gone, while
  // r:embed still points at rIdI.
  cases.push_back(
      {"a picture stays as it is stored; its alternative text goes",
       {.slides = {{.shapes = Sp(2, P("写真の横")) +
                              Pic(3, "rIdI", " descr=\"写真：山田さん宅\" title=\"山田家\""),
                    .links = {{.id = "rIdI", .type = "image", .target = "../media/image1.png"}}}},
        .extras = {{.name = "ppt/media/image1.png", .bytes = PngBytes()}}},
       {u"写真の横"},
       {"山田さん宅", "山田家"},
       {},
       {"r:embed=\"rIdI\""}});
  // The link is an external relationship. The hlinkClick element, its tooltip and its address must
  // leave both outputs, while the run's text stays as a unit.
  cases.push_back(
      {"a hyperlink goes with its tooltip and its address",
       {.slides = {{.shapes =
                        Sp(2,
                           "<a:p><a:r><a:rPr lang=\"ja-JP\"><a:hlinkClick r:id=\"rIdH\" "
                           "tooltip=\"秘密のツールチップ\"/></a:rPr><a:t>連絡先</a:t></a:r></a:p>"),
                    .links = {{.id = "rIdH",
                               .type = "hyperlink",
                               .target = "mailto:yamada@example.jp",
                               .external = true}}}}},
       {u"連絡先"},
       {"秘密のツールチップ", "yamada@example.jp", "hlinkClick"},
       {},
       {}});
  // Master and layout texts come after every slide, the master's first. A layout placeholder with
  // hasCustomPrompt gives its prompt as a unit, while the default master prompt must be gone.
  cases.push_back(
      {"a master's text box and a layout's custom prompt come after the slides; prompts go",
       {.slides = {{.shapes = Sp(2, P("本文"))}},
        .master_shapes = Sp(3, P("社外秘")),
        .layout_shapes = Sp(3, P("ここに社名"), "type=\"body\" idx=\"1\" hasCustomPrompt=\"1\"")},
       {u"本文", u"社外秘", u"ここに社名"},
       {"Click to edit Master title style"},
       {},
       {"name=\"Title Slide\""}});
  {
    // The diagram frame sits between two text shapes, so its data point's unit is expected between
    // theirs.
    Deck deck{
        .slides = {{.shapes = Sp(2, P("図の前")) + SmartArtFrame(3, "rIdD") + Sp(4, P("図の後")),
                    .links = SmartArtLinks("rIdD", "1")}}};
    // data1.xml matches the "1" passed to SmartArtLinks, which is the part rIdD resolves to.
    deck.extras = SmartArtParts("図の項目");
    deck.extras.push_back({.name = "ppt/diagrams/data1.xml",
                           .bytes = SmartArtData("図の項目"),
                           .content_type =
                               "application/vnd.openxmlformats-officedocument.drawingml."
                               "diagramData+xml"});
    cases.push_back({"SmartArt's data is read at the diagram's place; its drawing cache goes",
                     deck,
                     {u"図の前", u"図の項目", u"図の後"},
                     {"dataModelExt"},
                     {"ppt/diagrams/drawing1.xml"},
                     {"r:dm=\"rIdD\""}});
  }
  // Both the deck and the table are built with Strict namespaces, and the Strict presentationml
  // URI is expected still in the fu_ deck.
  cases.push_back(
      {"Strict namespaces are read and written back as they came",
       {.slides = {{.shapes = Sp(2, P("厳格な表題"), title_ph) +
                              Table(3, {{{.paragraphs = P("表の中")}}}, /*strict=*/true)}},
        .strict = true},
       {u"厳格な表題", u"表の中"},
       {},
       {},
       {"http://purl.oclc.org/ooxml/presentationml/main"}});
  // The Choice requires p14. Only the Fallback's text is a unit, and the AlternateContent wrapper
  // together with the Choice's text must leave both outputs.
  cases.push_back(
      {"alternate content: the fallback is read, the choice goes",
       {.slides = {{.shapes = "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/"
                              "markup-compatibility/2006\"><mc:Choice xmlns:p14=\"http://schemas."
                              "microsoft.com/office/powerpoint/2010/main\" Requires=\"p14\">" +
                              Sp(2, P("選択肢の文")) + "</mc:Choice><mc:Fallback>" +
                              Sp(2, P("代わりの文")) + "</mc:Fallback></mc:AlternateContent>"}}},
       {u"代わりの文"},
       {"選択肢の文", "AlternateContent"},
       {},
       {}});
  return cases;
}

}  // namespace qevra::formats::pptx_decks
