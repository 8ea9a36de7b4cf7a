// formats/open_xml_parse.cc
//
// expat reads package XML, namespace-aware.
//
// Each part is handed to expat whole, in one call, after its markup is counted. Fed in
// pieces, some expat versions scan an unfinished token again from its start on every
// call, so one long comment, attribute value or name would cost time quadratic in its
// length; in one call every byte is scanned once. The count comes first because expat
// keeps every distinct name in tables of its own before any handler could refuse it.
#include "formats/open_xml_parse.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace qevra::formats::open_xml {
namespace {

// Between a namespace URI and a local name in the names expat reports. U+0001 cannot
// occur in any well-formed XML, so no URI can hold it.
constexpr char kNamespaceSeparator = '\x01';

struct ParserFreer {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserFreer>;

// Counts the start tags and attributes of the XML `bytes` without parsing it: whether
// they are within the caps. For well-formed XML the counts are exact: markup is
// recognised as the parser recognises it (comments, CDATA sections and processing
// instructions skipped, quoted attribute values skipped, "=" counted inside a start tag
// only). Where the XML is malformed the parser stops at the same place or earlier, so it
// never meets more than was counted. A DTD is refused outright, as the parser's handler
// would refuse it. UTF-16 (by byte-order mark or by its first "<") is read in code
// units; every other encoding the parser knows keeps markup in single ASCII bytes.
class MarkupCounter {
 public:
  MarkupCounter(std::string_view bytes, const MarkupCaps& caps) : bytes_(bytes), caps_(caps) {
    if (bytes.size() >= 2) {
      const auto b0 = static_cast<unsigned char>(bytes[0]);
      const auto b1 = static_cast<unsigned char>(bytes[1]);
      if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) {
        width_ = 2;
        little_endian_ = true;
      } else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) {
        width_ = 2;
      }
    }
  }

  bool WithinCaps() {
    std::size_t elements = 0;
    std::size_t attributes = 0;
    while (position_ < bytes_.size()) {
      if (Next() != '<')
        continue;
      const char32_t kind = Peek(0);
      if (kind == '!') {
        if (Peek(1) == '-' && Peek(2) == '-') {
          SkipPast("-->");
        } else if (Peek(1) == '[') {
          SkipPast("]]>");
        } else {
          return false;  // a DTD
        }
      } else if (kind == '?') {
        SkipPast("?>");
      } else if (kind == '/') {
        SkipPast(">");
      } else {
        if (++elements > caps_.elements)
          return false;
        std::size_t in_element = 0;
        char32_t quote = 0;
        while (position_ < bytes_.size()) {
          const char32_t c = Next();
          if (quote != 0) {
            quote = c == quote ? 0 : quote;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else if (c == '=') {
            if (++in_element > caps_.attributes_per_element || ++attributes > caps_.attributes)
              return false;
          } else if (c == '>') {
            break;
          }
        }
      }
    }
    return true;
  }

 private:
  // The code unit at `position`, or 0 past the end.
  char32_t At(std::size_t position) const {
    if (position + width_ > bytes_.size())
      return 0;
    const auto first = static_cast<unsigned char>(bytes_[position]);
    if (width_ == 1)
      return first;
    const auto second = static_cast<unsigned char>(bytes_[position + 1]);
    return little_endian_ ? first | (char32_t{second} << 8) : second | (char32_t{first} << 8);
  }

  char32_t Next() {
    const char32_t c = At(position_);
    position_ += width_;
    return c;
  }

  char32_t Peek(std::size_t ahead) const { return At(position_ + ahead * width_); }

  // Moves past the next `end` (ASCII), or to the end of the bytes.
  void SkipPast(std::string_view end) {
    while (position_ < bytes_.size()) {
      bool match = true;
      for (std::size_t i = 0; i < end.size() && match; ++i)
        match = Peek(i) == static_cast<char32_t>(end[i]);
      if (match) {
        position_ += end.size() * width_;
        return;
      }
      position_ += width_;
    }
  }

  std::string_view bytes_;
  MarkupCaps caps_;
  std::size_t position_ = 0;
  std::size_t width_ = 1;
  bool little_endian_ = false;
};

// What a parse keeps beside the caller's handler: the parser (to stop it), the stop
// request it watches, whether the part was refused, and the current element depth.
struct ParseState {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  const std::stop_token* stop = nullptr;
  bool failed = false;
  int depth = 0;
};

void Refuse(ParseState& state) {
  state.failed = true;
  XML_StopParser(state.parser, XML_FALSE);
}

// True when the parse is to go on. A stop request ends it like a refusal; it is asked at
// every element and piece of text, so a stop is seen within one token's scan.
bool Going(ParseState& state) {
  if (!state.failed && state.stop->stop_requested())
    Refuse(state);
  return !state.failed;
}

// Runs `call` (a handler's answer); an exception is a refusal too.
template <typename Call>
void Ask(ParseState& state, Call&& call) {
  try {
    if (!call())
      Refuse(state);
  } catch (...) {
    Refuse(state);
  }
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  if (!Going(state))
    return;
  if (++state.depth > kMaxDepth)
    return Refuse(state);
  const XmlName element = XmlAttributes::SplitName(name);
  const XmlAttributes list(attributes);
  Ask(state, [&] { return state.handler->Start(element, list); });
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  auto& state = *static_cast<ParseState*>(data);
  if (state.failed)
    return;
  --state.depth;
  const XmlName element = XmlAttributes::SplitName(name);
  Ask(state, [&] { return state.handler->End(element); });
}

void XMLCALL OnCharacters(void* data, const XML_Char* characters, int length) {
  auto& state = *static_cast<ParseState*>(data);
  if (!Going(state))
    return;
  const std::string_view text(characters, static_cast<std::size_t>(length));
  Ask(state, [&] { return state.handler->Text(text); });
}

void XMLCALL OnNamespaceStart(void* data, const XML_Char* prefix, const XML_Char* uri) {
  auto& state = *static_cast<ParseState*>(data);
  if (!Going(state))
    return;
  const std::string_view name = prefix == nullptr ? "" : prefix;
  const std::string_view value = uri == nullptr ? "" : uri;
  Ask(state, [&] { return state.handler->NamespaceStart(name, value); });
}

void XMLCALL OnNamespaceEnd(void* data, const XML_Char* prefix) {
  auto& state = *static_cast<ParseState*>(data);
  if (state.failed)
    return;
  const std::string_view name = prefix == nullptr ? "" : prefix;
  Ask(state, [&] { return state.handler->NamespaceEnd(name); });
}

// Package XML must not hold a DTD: a DOCTYPE ends the parse before anything in it is
// read (no entity of it is ever defined, let alone expanded).
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  Refuse(*static_cast<ParseState*>(data));
}

}  // namespace

bool MarkupWithinCaps(std::string_view xml, const MarkupCaps& caps) {
  return MarkupCounter(xml, caps).WithinCaps();
}

XmlName XmlAttributes::SplitName(std::string_view expanded) {
  const std::size_t cut = expanded.rfind(kNamespaceSeparator);
  if (cut == std::string_view::npos)
    return {{}, expanded};
  return {expanded.substr(0, cut), expanded.substr(cut + 1)};
}

namespace {

// Parses `xml`, whole, once its markup is counted within `caps`. When `owned` holds the
// bytes, they are freed once the parse ends.
bool ParseWhole(std::string_view xml, std::optional<std::string>* owned, const MarkupCaps& caps,
                XmlHandler& handler, const std::stop_token& stop) {
  if (xml.size() > INT_MAX || stop.stop_requested() || !MarkupCounter(xml, caps).WithinCaps())
    return false;
  const ParserPtr parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
  if (!parser)
    return false;
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  ParseState state{.parser = parser.get(), .handler = &handler, .stop = &stop};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnCharacters);
  XML_SetNamespaceDeclHandler(parser.get(), OnNamespaceStart, OnNamespaceEnd);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);

  // Fed in pieces: the parser holds no second copy of a large part, only what a piece
  // leaves unfinished.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::size_t at = 0;
  bool parsed = true;
  do {
    const std::size_t size = std::min(kPiece, xml.size() - at);
    const bool last = at + size == xml.size();
    parsed = XML_Parse(parser.get(), size == 0 ? nullptr : xml.data() + at, static_cast<int>(size),
                       last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK &&
             !state.failed;
    at += size;
  } while (parsed && at < xml.size());
  if (owned != nullptr)
    owned->reset();
  return parsed;
}

}  // namespace

bool ParseXml(std::string_view xml, const MarkupCaps& caps, XmlHandler& handler,
              const std::stop_token& stop) {
  return ParseWhole(xml, nullptr, caps, handler, stop);
}

bool ParseXmlAndFree(std::string&& xml, const MarkupCaps& caps, XmlHandler& handler,
                     const std::stop_token& stop) {
  std::optional<std::string> owned(std::move(xml));
  const std::string_view view = *owned;
  return ParseWhole(view, &owned, caps, handler, stop);
}

}  // namespace qevra::formats::open_xml
