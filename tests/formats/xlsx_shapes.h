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

struct Shape {
  std::string rule;
  std::string name;  // a file stem
  Book book;
  std::vector<std::u16string> texts;  // the text units, in reading order
  std::vector<std::string> kept;      // in the first sheet's part of both outputs
  std::vector<std::string> dropped;   // in no part of either output
  std::string checks;  // what LibreOffice shows in the an_ workbook: "<sheet> <row> <column>
                       // <rule>" lines (tests/jobs/xlsx_outputs.cc)
};

inline std::vector<Shape> Shapes() {
  const std::string text_a1 = "<c r=\"A1\" t=\"s\"><v>0</v></c>";
  const std::string shared = "<si><t>見出し</t></si>";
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
       .book = {.sheets = {"<row r=\"1\">" + text_a1 +
                           "<c r=\"B1\" t=\"s\"><v>1</v></c></row>"},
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
  };
}

}  // namespace qevra::testing_support::workbooks
