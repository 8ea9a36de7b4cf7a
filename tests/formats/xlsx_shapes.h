// tests/formats/xlsx_shapes.h
//
// Workbooks as office programs and libraries write them, one shape each: what the reader
// must take, which texts it finds, and what the an_ and fu_ workbooks must carry (as it
// stands in their first sheet's part) and leave out. The Excel tests read and round-trip
// every shape; tests/jobs/xlsx_outputs.cc hands them to LibreOffice with the cells it
// must show.
#pragma once

#include <string>
#include <vector>

#include "tests/support/workbook_builder.h"

namespace qevra::testing_support::workbooks {

// One test workbook together with what must come out of it. The strings in kept and dropped are
// matched as plain substrings, so attribute order, quoting and spacing count: in page_setup the
// kept pageSetup element has no r:id, so the written part must lose the r:id="rId9" the input
// carries, and a dropped entry such as "list" fails on any occurrence of those four letters in any
// part.
struct Shape {
  // A sentence naming what the shape exercises; it is data only, and nothing in this header reads
  // it.
  std::string rule;
  // Each entry of Shapes() has a different stem, from empty_values to text_box.
  std::string name;  // a file stem
  // The input workbook, given through the builder's fields: sheets holds one string of row
  // elements per sheet and shared the shared-string items, while sheet_head, sheet_extra and
  // workbook_extra add further markup; WithDrawing fills the relationship, part and content-type
  // fields.
  Book book;
  // Every shape here starts with u"見出し", the shared item at index 0 that cell A1 points to; in
  // lone_surrogate the second unit is the lone surrogate 0xD801 followed by '8', which is what the
  // _xHHHH_ escapes in its second item spell.
  std::vector<std::u16string> texts;  // the text units, in reading order
  // Exact fragments of the written sheet part. When only part of an element survives, the shape
  // lists just the surviving pieces, as conditional_formats does for its second
  // conditionalFormatting block: the text-bearing rules go while the dataBar, iconSet and
  // greaterThan rules stay.
  std::vector<std::string> kept;      // in the first sheet's part of both outputs
  // A shape may name whole elements here, like headerFooter or filterColumn, next to the texts
  // they held, so that both the text and the element that carried it are shown to be gone.
  std::vector<std::string> dropped;   // in no part of either output
  // Each line ends in a newline, and rows and columns count from 1: in empty_values, "Sheet1 1 2
  // same" is cell B1 and "Sheet1 1 3 same" the SUM formula in C1. Every shape's first line is
  // "Sheet1 1 1 digits", for the shared text in A1.
  std::string checks;        // what LibreOffice shows in the an_ workbook: "<sheet> <row> <column>
                             // <rule>" lines (tests/jobs/xlsx_outputs.cc)
  std::size_t pictures = 0;  // carried in the first sheet
};

// A picture of one pixel.
inline const std::string kPng(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0D\x49\x44\x41\x54\x78\xDA\x63"
    "\x64\x60\xF8\x5F\x0F\x00\x02\x87\x01\x80\xEB\x47\xBA\x92\x00\x00\x00\x00\x49\x45\x4E\x44"
    "\xAE\x42\x60\x82",
    70);

// A sheet's drawing of `anchors` (each a whole anchor element), its first picture's
// image as kPng.
inline Book WithDrawing(Book book, const std::string& anchors) {
  // Assigns rather than appends, so any relationships, extra parts or content types the book
  // already had are replaced; sheet_extra keeps what it held. The sheet reaches the drawing
  // through rIdD, and the drawing reaches the image through rIdP, the id that kPictureAnchor's
  // a:blip embeds. The picture shape expects the written sheet to call its drawing rId1, so the
  // writer renumbers relationship ids rather than keeping rIdD.
  book.sheet_relationships = {
      Rel("rIdD", std::string(kTypes) + "drawing", "../drawings/drawing1.xml")};
  // The r:id here must match the Rel above, or the sheet's drawing element would name no
  // relationship.
  book.sheet_extra += "<drawing r:id=\"rIdD\"/>";
  // Three parts: the drawing, its own relationships and the image. Relationship targets resolve
  // against the folder of the part that owns them, so "../media/image1.png" seen from xl/drawings
  // lands on the xl/media/image1.png listed here. The root declares the xdr, a and r prefixes, so
  // the anchor strings can use them without declaring their own.
  book.extra_parts = {
      {"xl/drawings/drawing1.xml",
       "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
       "spreadsheetDrawing\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
       "xmlns:r=\"" +
           std::string(kRelNs) + "\">" + anchors + "</xdr:wsDr>"},
      {"xl/drawings/_rels/drawing1.xml.rels",
       Rels({Rel("rIdP", std::string(kTypes) + "image", "../media/image1.png")})},
      {"xl/media/image1.png", kPng},
  };
  // Replaces the content-type fragment with one Override that names the drawing part.
  book.content_types =
      "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.drawing+xml\"/>";
  // The book is taken by value and returned, so the caller's book is left as it was.
  return book;
}

// A picture anchored at two cells, with its name and alternative texts.
inline const std::string kPictureAnchor =
    "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0"
    "</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>9525</xdr:rowOff></xdr:from><xdr:to>"
    "<xdr:col>4</xdr:col><xdr:colOff>304800</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0"
    "</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"社員写真\" "
    "descr=\"代替テキスト\" title=\"写真の題\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>"
    "<a:blip r:embed=\"rIdP\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>"
    "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
    "</xdr:twoCellAnchor>";

// Builds the list afresh on each call: twelve shapes in a fixed order. Every first sheet starts
// with A1 holding shared item 0. A shape that needs a second text appends it after shared, as
// lone_surrogate does, which puts it at index 1 for B1.
inline std::vector<Shape> Shapes() {
  // t="s" makes the value an index into the shared strings, here index 0.
  const std::string text_a1 = "<c r=\"A1\" t=\"s\"><v>0</v></c>";
  // The one shared item that most shapes carry; it is the text behind A1.
  const std::string shared = "<si><t>見出し</t></si>";
  // Designated initializers must follow Shape's field order, and a field a shape leaves out is
  // empty, or zero for pictures. In text_box the drawing goes whole, picture included, so
  // "<drawing" and the picture's name are both listed as dropped and pictures stays 0, unlike the
  // picture shape, which carries one. In validation the kept whole-number and date rules lose
  // their title, error and prompt attributes but keep showInputMessage and showErrorMessage.
  return {
      {.rule = "an empty value is no value: a formula without its result, an empty cell",
       .name = "empty_values",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 +
                           "<c r=\"B1\"><v>1</v></c><c r=\"C1\"><f>SUM(B1:B2)</f><v></v></c>"
                           "<c r=\"D1\" t=\"s\"><v/></c><c r=\"E1\" s=\"1\"><v></v></c></row>"
                           "<row r=\"2\"><c r=\"B2\"><v>2</v></c><c r=\"C2\" t=\"str\">"
                           "<f>A1&amp;\"!\"</f><v></v></c></row>"},
                .shared = shared},
       .texts = {u"見出し"},
       .kept = {"<f>SUM(B1:B2)</f>", "<c r=\"E1\" s=\"1\"/>"},
       .checks = "Sheet1 1 1 digits\nSheet1 1 2 same\nSheet1 1 3 same\n"},
      {.rule = "an ISO date with many fractional digits, carried as stored",
       .name = "long_date",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 +
                           "<c r=\"B1\" t=\"d\" s=\"1\"><v>2009-05-07T11:01:02.00000024400651375"
                           "</v></c></row>"},
                .shared = shared},
       .texts = {u"見出し"},
       .kept = {"<v>2009-05-07T11:01:02.00000024400651375</v>"},
       .checks = "Sheet1 1 1 digits\nSheet1 1 2 same\n"},
      {.rule = "an escape that makes a lone surrogate is taken as it is and written back so",
       .name = "lone_surrogate",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 + "<c r=\"B1\" t=\"s\"><v>1</v></c></row>"},
                .shared = shared + "<si><t>_xD801__x0038_</t></si>"},
       .texts = {u"見出し", std::u16string{char16_t{0xD801}, u'8'}},
       .checks = "Sheet1 1 1 digits\nSheet1 1 2 digits\nSheet1 1 2 unshown\n"},
      {.rule = "cached results typed as inline strings: a formula naming another workbook "
               "keeps its text, one with an empty text result keeps its formula",
       .name = "inline_results",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 +
                           "</row><row r=\"2\"><c r=\"A2\" s=\"0\" t=\"inlineStr\">"
                           "<f aca=\"false\">['file:///C:/books/source.xlsx']Sheet1!A2</f>"
                           "<v t=\"inlineStr\">POI rocks!</v></c><c r=\"B2\" t=\"inlineStr\">"
                           "<f>C37</f><is><t></t></is></c></row>"},
                .shared = shared},
       .texts = {u"見出し", u"POI rocks!"},
       .kept = {"<f>C37</f>"},
       .dropped = {"source.xlsx"},
       .checks = "Sheet1 1 1 digits\nSheet1 2 1 digits\nSheet1 2 1 unshown\nSheet1 2 2 same\n"},
      {.rule = "frozen panes, zoom, grid lines, the selected tab and the selection",
       .name = "frozen_panes",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 + "<c r=\"B1\"><v>5</v></c></row>"},
                .shared = shared,
                .sheet_head = "<sheetViews><sheetView tabSelected=\"1\" showGridLines=\"0\" "
                              "zoomScale=\"85\" zoomScaleNormal=\"85\" workbookViewId=\"0\">"
                              "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" "
                              "activePane=\"bottomRight\" state=\"frozen\"/><selection "
                              "pane=\"bottomRight\" activeCell=\"C4\" sqref=\"C4 D6:E7\"/>"
                              "</sheetView></sheetViews>"},
       .texts = {u"見出し"},
       .kept = {"<sheetView tabSelected=\"1\" showGridLines=\"0\" zoomScale=\"85\" "
                "zoomScaleNormal=\"85\" workbookViewId=\"0\">",
                "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" activePane=\"bottomRight\" "
                "state=\"frozen\"/>",
                "<selection pane=\"bottomRight\" activeCell=\"C4\" sqref=\"C4 D6:E7\"/>"},
       .checks = "Sheet1 1 1 digits\nSheet1 1 2 same\n"},
      {.rule = "split panes",
       .name = "split_panes",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 + "</row>"},
                .shared = shared,
                .sheet_head = "<sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"2400\" "
                              "ySplit=\"1200\" topLeftCell=\"C5\" activePane=\"bottomLeft\"/>"
                              "</sheetView></sheetViews>"},
       .texts = {u"見出し"},
       .kept = {"<pane xSplit=\"2400\" ySplit=\"1200\" topLeftCell=\"C5\" "
                "activePane=\"bottomLeft\"/>"},
       .checks = "Sheet1 1 1 digits\n"},
      {.rule = "an auto-filter keeps its range, not its criteria",
       .name = "auto_filter",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 +
                           "</row><row r=\"2\"><c r=\"A2\"><v>3</v></c></row>"},
                .shared = shared,
                .sheet_extra = "<autoFilter ref=\"A1:A2\"><filterColumn colId=\"0\"><filters>"
                               "<filter val=\"絞り込み語\"/></filters></filterColumn>"
                               "</autoFilter>"},
       .texts = {u"見出し"},
       .kept = {"<autoFilter ref=\"A1:A2\"/>"},
       .dropped = {"絞り込み語", "filterColumn"},
       .checks = "Sheet1 1 1 digits\nSheet1 2 1 same\n"},
      {.rule = "page setup, margins, fit to page, print titles and area, tab colour; not the "
               "header and footer",
       .name = "page_setup",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 + "</row>"},
                .shared = shared,
                .sheet_head = "<sheetPr><tabColor rgb=\"FFFF0000\"/><pageSetUpPr fitToPage=\"1\"/>"
                              "</sheetPr>",
                .sheet_extra =
                    "<printOptions gridLines=\"1\"/><pageMargins left=\"0.5\" right=\"0.5\" "
                    "top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/><pageSetup "
                    "paperSize=\"9\" orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\" "
                    "r:id=\"rId9\"/><headerFooter><oddHeader>&amp;C部外秘ヘッダー</oddHeader>"
                    "</headerFooter>",
                .workbook_extra = "<definedNames><definedName name=\"_xlnm.Print_Area\" "
                                  "localSheetId=\"0\">Sheet1!$A$1:$C$9</definedName><definedName "
                                  "name=\"_xlnm.Print_Titles\" localSheetId=\"0\">Sheet1!$1:$1"
                                  "</definedName></definedNames>"},
       .texts = {u"見出し"},
       .kept = {"<sheetPr><tabColor rgb=\"FFFF0000\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr>",
                "<printOptions gridLines=\"1\"/>",
                "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.75\" bottom=\"0.75\" "
                "header=\"0.3\" footer=\"0.3\"/>",
                "<pageSetup paperSize=\"9\" orientation=\"landscape\" fitToWidth=\"1\" "
                "fitToHeight=\"0\"/>"},
       .dropped = {"部外秘ヘッダー", "headerFooter"},
       .checks = "Sheet1 1 1 digits\n"},
      {.rule = "conditional formats without text are kept, rules with text are dropped",
       .name = "conditional_formats",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 +
                           "<c r=\"B1\"><v>120</v></c><c r=\"C1\"><v>7</v></c></row>"},
                .shared = shared,
                .sheet_extra =
                    "<conditionalFormatting sqref=\"B1:B9\"><cfRule type=\"colorScale\" "
                    "priority=\"1\"><colorScale><cfvo type=\"min\"/><cfvo type=\"max\"/>"
                    "<color rgb=\"FFF8696B\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule>"
                    "</conditionalFormatting><conditionalFormatting sqref=\"C1:C9\"><cfRule "
                    "type=\"dataBar\" priority=\"2\"><dataBar><cfvo type=\"min\"/><cfvo "
                    "type=\"num\" val=\"100\"/><color rgb=\"FF638EC6\"/></dataBar></cfRule>"
                    "<cfRule type=\"iconSet\" priority=\"3\"><iconSet iconSet=\"3Arrows\">"
                    "<cfvo type=\"percent\" val=\"0\"/><cfvo type=\"percent\" val=\"33\"/>"
                    "<cfvo type=\"percent\" val=\"67\"/></iconSet></cfRule><cfRule "
                    "type=\"cellIs\" dxfId=\"0\" priority=\"4\" operator=\"greaterThan\">"
                    "<formula>100</formula></cfRule><cfRule type=\"containsText\" dxfId=\"0\" "
                    "priority=\"5\" operator=\"containsText\" text=\"要注意\"><formula>"
                    "NOT(ISERROR(SEARCH(\"要注意\",C1)))</formula></cfRule><cfRule "
                    "type=\"cellIs\" dxfId=\"0\" priority=\"6\" operator=\"equal\"><formula>"
                    "\"秘密の語\"</formula></cfRule></conditionalFormatting>"
                    "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" "
                    "priority=\"7\"><formula>A1=\"式の語\"</formula></cfRule>"
                    "</conditionalFormatting>"},
       .texts = {u"見出し"},
       .kept = {"<conditionalFormatting sqref=\"B1:B9\"><cfRule type=\"colorScale\" "
                "priority=\"1\"><colorScale><cfvo type=\"min\"/><cfvo type=\"max\"/><color "
                "rgb=\"FFF8696B\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule>"
                "</conditionalFormatting>",
                "<cfRule type=\"dataBar\" priority=\"2\"><dataBar><cfvo type=\"min\"/><cfvo "
                "type=\"num\" val=\"100\"/><color rgb=\"FF638EC6\"/></dataBar></cfRule>",
                "<iconSet iconSet=\"3Arrows\"><cfvo type=\"percent\" val=\"0\"/>",
                "<cfRule type=\"cellIs\" dxfId=\"0\" priority=\"4\" operator=\"greaterThan\">"
                "<formula>100</formula></cfRule>"},
       .dropped = {"要注意", "秘密の語", "式の語", "containsText", "expression"},
       .checks = "Sheet1 1 1 digits\nSheet1 1 2 same\nSheet1 1 3 same\n"},
      {.rule = "data validation of numbers and dates without its texts; list validation dropped",
       .name = "validation",
       .book = {.sheets = {"<row r=\"1\">" + text_a1 + "<c r=\"B1\"><v>4</v></c></row>"},
                .shared = shared,
                .sheet_extra =
                    "<dataValidations count=\"3\"><dataValidation type=\"whole\" "
                    "operator=\"between\" allowBlank=\"1\" showInputMessage=\"1\" "
                    "showErrorMessage=\"1\" errorTitle=\"入力エラー\" error=\"1から10まで\" "
                    "promptTitle=\"数量\" prompt=\"個数を入れる\" sqref=\"B1:B5\"><formula1>1"
                    "</formula1><formula2>10</formula2></dataValidation><dataValidation "
                    "type=\"date\" operator=\"greaterThan\" sqref=\"C1\"><formula1>45292"
                    "</formula1></dataValidation><dataValidation type=\"list\" "
                    "allowBlank=\"1\" sqref=\"D1\"><formula1>\"はい,いいえ\"</formula1>"
                    "</dataValidation></dataValidations>"},
       .texts = {u"見出し"},
       .kept = {"<dataValidation type=\"whole\" operator=\"between\" allowBlank=\"1\" "
                "showInputMessage=\"1\" showErrorMessage=\"1\" sqref=\"B1:B5\"><formula1>1"
                "</formula1><formula2>10</formula2></dataValidation>",
                "<dataValidation type=\"date\" operator=\"greaterThan\" sqref=\"C1\">"
                "<formula1>45292</formula1></dataValidation>"},
       .dropped = {"入力エラー", "1から10まで", "数量", "個数を入れる", "はい", "list"},
       .checks = "Sheet1 1 1 digits\nSheet1 1 2 same\n"},
      {.rule = "a picture keeps its anchor and image, not its name and alternative text",
       .name = "picture",
       .book = WithDrawing({.sheets = {"<row r=\"1\">" + text_a1 + "</row>"}, .shared = shared},
                           kPictureAnchor),
       .texts = {u"見出し"},
       .kept = {"<drawing r:id=\"rId1\"/>"},
       .dropped = {"社員写真", "代替テキスト", "写真の題"},
       .checks = "Sheet1 1 1 digits\n",
       .pictures = 1},
      {.rule = "a drawing with a text box beside its picture is dropped whole",
       .name = "text_box",
       .book = WithDrawing(
           {.sheets = {"<row r=\"1\">" + text_a1 + "</row>"}, .shared = shared},
           kPictureAnchor +
               "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff>"
               "<xdr:row>8</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"914400\" "
               "cy=\"457200\"/><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"3\" name=\"TextBox 1\"/>"
               "<xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr/><xdr:txBody><a:bodyPr/><a:p>"
               "<a:r><a:t>図形の文字</a:t></a:r></a:p></xdr:txBody></xdr:sp><xdr:clientData/>"
               "</xdr:oneCellAnchor>"),
       .texts = {u"見出し"},
       .dropped = {"図形の文字", "<drawing", "社員写真"},
       .checks = "Sheet1 1 1 digits\n"},
  };
}

}  // namespace qevra::testing_support::workbooks
