// formats/open_xml_parse.h
//
// Parsing the XML of Office Open XML parts within caps: a namespace-aware parser that
// refuses any DTD, caps nesting and the start tags and attributes of a part (each piece
// counted before the parser is given it), and watches a stop request between tokens. A
// part can be parsed whole or piece by piece as it is inflated. The XML library stays
// behind this header.
//
// No Qt. Safe to call from any thread; each parse is independent.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace qevra::formats::open_xml {

// XML nesting of a part, skipped subtrees included.
inline constexpr int kMaxDepth = 512;

// Start tags and attributes (namespace declarations included) that one part may hold,
// counted before it is parsed: the XML parser keeps every distinct name it meets in
// tables of its own before any handler is called, and these caps bound that.
struct MarkupCaps {
  std::size_t elements = 0;
  std::size_t attributes = 0;
  std::size_t attributes_per_element = 0;
};

// An element's or attribute's name: its namespace URI (empty for none) and local name.
struct XmlName {
  std::string_view uri;
  std::string_view local;
};

// The attributes of one start tag, valid during the call that is given them.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char* const* raw) : raw_(raw) {}

  // Calls `visit(name, value)` for each attribute in document order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const char* const* a = raw_; a[0] != nullptr; a += 2)
      visit(SplitName(a[0]), std::string_view(a[1]));
  }

  // The value of the first attribute named `local` whose namespace `in_namespace` accepts
  // (called with its URI, empty for none), or nullopt.
  template <typename NamespaceTest>
  std::optional<std::string_view> Find(std::string_view local, NamespaceTest&& in_namespace) const {
    for (const char* const* a = raw_; a[0] != nullptr; a += 2) {
      const XmlName name = SplitName(a[0]);
      if (name.local == local && in_namespace(name.uri))
        return std::string_view(a[1]);
    }
    return std::nullopt;
  }

  // The value of the attribute `local` in no namespace, or nullopt.
  std::optional<std::string_view> Find(std::string_view local) const {
    return Find(local, [](std::string_view uri) { return uri.empty(); });
  }

  static XmlName SplitName(std::string_view expanded);

 private:
  const char* const* raw_;
};

// What a part's parse reports. Each call returns false to refuse the part: the parse
// ends at once and fails. Text is UTF-8, in as many pieces as the parser likes.
class XmlHandler {
 public:
  virtual bool Start(const XmlName& element, const XmlAttributes& attributes) = 0;
  virtual bool End(const XmlName& element) = 0;
  virtual bool Text(std::string_view utf8) = 0;
  // A namespace declaration coming into scope, before the start tag that holds it, and
  // going out of scope, after its end tag; `prefix` is empty for the default namespace.
  virtual bool NamespaceStart(std::string_view /*prefix*/, std::string_view /*uri*/) {
    return true;
  }
  virtual bool NamespaceEnd(std::string_view /*prefix*/) { return true; }

 protected:
  ~XmlHandler() = default;
};

// Whether the start tags and attributes of the XML `xml` are within `caps`, counted
// without parsing it as every parse here counts them; false for any DTD. A writer checks
// with it that the reader will take what it wrote.
bool MarkupWithinCaps(std::string_view xml, const MarkupCaps& caps);

// A part parsed as its bytes come, piece by piece (as it is inflated): each piece's markup
// is counted within `caps` before the parser is given it, any DTD is refused, nesting is
// capped at kMaxDepth, `handler` is told everything and `stop` is watched. The parser is
// never given part of a tag, comment, processing instruction, CDATA section or
// reference: those are held until they end, so every byte is scanned once, however the
// part is cut. Apart from such a token, nothing of the part is held.
class XmlPieceParser {
 public:
  XmlPieceParser(const MarkupCaps& caps, XmlHandler& handler, const std::stop_token& stop);
  XmlPieceParser(const XmlPieceParser&) = delete;
  XmlPieceParser& operator=(const XmlPieceParser&) = delete;
  ~XmlPieceParser();

  // The next bytes of the part. False once the part is refused (past the caps, any error
  // of the XML so far, a refusal of the handler, a stop request); every later call is
  // false too.
  bool Feed(std::string_view bytes);

  // The part has ended: false unless it was whole, well-formed and accepted.
  bool Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Parses `xml` whole, as an XmlPieceParser given it in one piece. False on any error of
// the XML, a refusal of the handler, and when `stop` is requested.
bool ParseXml(std::string_view xml, const MarkupCaps& caps, XmlHandler& handler,
              const std::stop_token& stop);

// As ParseXml, for bytes the caller gives up: they are freed when the parse ends.
bool ParseXmlAndFree(std::string&& xml, const MarkupCaps& caps, XmlHandler& handler,
                     const std::stop_token& stop);

}  // namespace qevra::formats::open_xml
