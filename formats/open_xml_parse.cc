// formats/open_xml_parse.cc
//
// expat reads package XML, namespace-aware, in pieces.
//
// Each piece is counted first, because expat keeps every distinct name in tables of its
// own before any handler could refuse it. And expat is never given part of a token: fed
// the start of a long comment, attribute value or name, some expat versions scan the
// unfinished token again from its start on every later call, which would cost time
// quadratic in its length. The counter knows where each token starts and ends, so a
// token is held back until it ends and handed over whole; text goes on at once.
#include "formats/open_xml_parse.h"

#include <expat.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>

namespace qevra::formats::open_xml {
namespace {

// Between a namespace URI and a local name in the names expat reports. U+0001 cannot
// occur in any well-formed XML, so no URI can hold it.
constexpr char kNamespaceSeparator = '\x01';

struct ParserFreer {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserFreer>;

// Counts the start tags and attributes of XML, piece by piece, without parsing it:
// whether they are within the caps. For well-formed XML the counts are exact: markup is
// recognised as the parser recognises it (comments, CDATA sections and processing
// instructions skipped, quoted attribute values skipped, "=" counted inside a start tag
// only). Where the XML is malformed the parser stops at the same place or earlier, so it
// never meets more than was counted. A DTD is refused outright, as the parser's handler
// would refuse it. UTF-16 (by byte-order mark or by its first "<") is read in code
// units; every other encoding the parser knows keeps markup in single ASCII bytes.
//
// It also tells how far the bytes counted are free of an unfinished token (a tag,
// comment, CDATA section, processing instruction or reference): the parser may be given
// them up to there.
class MarkupCounter {
 public:
  explicit MarkupCounter(const MarkupCaps& caps) : caps_(caps) {}

  // Counts the next bytes. False once past the caps or at a DTD, and from then on.
  bool Count(std::string_view bytes) {
    while (within_ && !bytes.empty() && width_ != 1) {
      within_ = Take(static_cast<unsigned char>(bytes.front()));
      bytes.remove_prefix(1);
    }
    return within_ && CountNarrow(bytes);
  }

  // The bytes have ended: false when they end at "<!", which only a DTD could go on from.
  // (A "<" at the very end counts as a start tag.)
  bool Finish() {
    if (width_ == 0 && held_count_ == 1) {
      width_ = 1;
      within_ = CountNarrow(std::string_view(reinterpret_cast<const char*>(held_.data()), 1));
    }
    if (state_ == State::kOpen)
      within_ = within_ && StartTag();
    if (state_ == State::kBang || state_ == State::kBangDash)
      within_ = false;
    return within_;
  }

  // How many of the bytes counted are free of an unfinished token.
  std::uint64_t TokenFreeEnd() const { return state_ == State::kText ? units_end_ : token_start_; }

 private:
  enum class State {
    kText,
    kReference,  // after "&", up to ";"
    kOpen,       // after "<"
    kBang,       // after "<!"
    kBangDash,   // after "<!-"
    kComment,
    kCdata,
    kInstruction,
    kEndTag,
    kStartTag,
  };

  // Bytes of one-byte code units, once the width is known to be 1. Text and start tags,
  // nearly all of a part, are passed over a byte at a time in tight loops.
  bool CountNarrow(std::string_view bytes) {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
      if (state_ == State::kText) {
        while (i < size && data[i] != '<' && data[i] != '&')
          ++i;
        if (i == size)
          break;
      } else if (state_ == State::kStartTag && quote_ == 0) {
        while (i < size && data[i] != '"' && data[i] != '\'' && data[i] != '=' && data[i] != '>')
          ++i;
        if (i == size)
          break;
      } else if (state_ == State::kStartTag) {
        while (i < size && data[i] != static_cast<char>(quote_))
          ++i;
        if (i == size)
          break;
      }
      if (!Unit(static_cast<unsigned char>(data[i]), units_end_ + i))
        return within_ = false;
      ++i;
    }
    units_end_ += size;
    return true;
  }

  // One byte of a part whose width is not known yet, or is 2: a code unit every `width_`
  // bytes.
  bool Take(unsigned char byte) {
    held_[held_count_++] = byte;
    if (width_ == 0) {
      if (held_count_ < 2)
        return true;
      const unsigned char b0 = held_[0], b1 = held_[1];
      if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) {
        width_ = 2;
        little_endian_ = true;
      } else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) {
        width_ = 2;
      } else {
        width_ = 1;
        held_count_ = 0;
        return CountNarrow(std::string_view(reinterpret_cast<const char*>(held_.data()), 2));
      }
    }
    if (held_count_ < width_)
      return true;
    held_count_ = 0;
    const char32_t first = held_[0], second = held_[1];
    const std::uint64_t start = units_end_;
    units_end_ += 2;
    return Unit(little_endian_ ? first | (second << 8) : second | (first << 8), start);
  }

  bool StartTag() { return ++elements_ <= caps_.elements; }

  bool Attribute() {
    return ++in_element_ <= caps_.attributes_per_element && ++attributes_ <= caps_.attributes;
  }

  // The code unit `c`, which starts `start` bytes into the part.
  bool Unit(char32_t c, std::uint64_t start) {
    switch (state_) {
      case State::kReference:
        if (c == ';') {
          state_ = State::kText;
          return true;
        }
        if (c != '<')
          return true;
        [[fallthrough]];  // the parser refuses the reference here
      case State::kText:
        if (c == '<' || c == '&') {
          state_ = c == '<' ? State::kOpen : State::kReference;
          token_start_ = start;
        }
        return true;
      case State::kOpen:
        if (c == '!') {
          state_ = State::kBang;
          return true;
        }
        if (c == '?') {  // the "?" may close it, as "<?>"
          state_ = State::kInstruction;
          last_ = {0, '?'};
          return true;
        }
        if (c == '/') {
          state_ = State::kEndTag;
          return true;
        }
        state_ = State::kStartTag;
        in_element_ = 0;
        quote_ = 0;
        return StartTag() && InStartTag(c);
      case State::kBang:
        if (c == '[') {
          state_ = State::kCdata;
          last_ = {0, 0};
          return true;
        }
        state_ = State::kBangDash;
        return c == '-';      // otherwise a DTD
      case State::kBangDash:  // the "--" that opens a comment may close it, as "<!-->"
        state_ = State::kComment;
        last_ = {'-', '-'};
        return c == '-';
      case State::kComment:
        return Closes(c, '-');
      case State::kCdata:
        return Closes(c, ']');
      case State::kInstruction:
        return Closes(c, '?');
      case State::kEndTag:
        if (c == '>')
          state_ = State::kText;
        return true;
      case State::kStartTag:
        return InStartTag(c);
    }
    return true;
  }

  // Inside a comment ("-->"), CDATA section ("]]>") or processing instruction ("?>"): `c`
  // is ">" after its closing units, or one more unit.
  bool Closes(char32_t c, char32_t closing) {
    const bool twice = state_ != State::kInstruction;
    if (c == '>' && last_[1] == closing && (!twice || last_[0] == closing))
      state_ = State::kText;
    last_ = {last_[1], c};
    return true;
  }

  bool InStartTag(char32_t c) {
    if (quote_ != 0) {
      quote_ = c == quote_ ? 0 : quote_;
    } else if (c == '"' || c == '\'') {
      quote_ = c;
    } else if (c == '=') {
      return Attribute();
    } else if (c == '>') {
      state_ = State::kText;
    }
    return true;
  }

  MarkupCaps caps_;
  bool within_ = true;
  std::size_t elements_ = 0;
  std::size_t attributes_ = 0;
  std::size_t in_element_ = 0;
  State state_ = State::kText;
  char32_t quote_ = 0;
  // Inside a comment, CDATA section or processing instruction: its last two code units.
  std::array<char32_t, 2> last_ = {0, 0};
  std::uint64_t units_end_ = 0;    // bytes of the whole code units counted
  std::uint64_t token_start_ = 0;  // where the unfinished token starts
  std::size_t width_ = 0;          // bytes of a code unit; 0 until known
  bool little_endian_ = false;
  std::array<unsigned char, 2> held_ = {0, 0};  // bytes of a code unit not yet whole
  std::size_t held_count_ = 0;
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
  MarkupCounter counter(caps);
  return counter.Count(xml) && counter.Finish();
}

XmlName XmlAttributes::SplitName(std::string_view expanded) {
  // The first separator is the only one (neither a URI nor a name can hold it), and
  // looking forward is much faster than back.
  const std::size_t cut = expanded.find(kNamespaceSeparator);
  if (cut == std::string_view::npos)
    return {{}, expanded};
  return {expanded.substr(0, cut), expanded.substr(cut + 1)};
}

struct XmlPieceParser::State {
  State(const MarkupCaps& caps, XmlHandler& handler, std::stop_token stop_token)
      : stop(std::move(stop_token)),
        counter(caps),
        parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator)),
        parse{.parser = parser.get(), .handler = &handler, .stop = &stop} {}

  // Hands the parser `bytes`, which end where no token is left unfinished.
  bool Give(std::string_view bytes, bool last) {
    return bytes.size() <= INT_MAX &&
           XML_Parse(parser.get(), bytes.empty() ? nullptr : bytes.data(),
                     static_cast<int>(bytes.size()),
                     last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK &&
           !parse.failed;
  }

  // Counts `bytes` and gives the parser all it can take of what is held and `bytes`.
  bool Step(std::string_view bytes) {
    if (parse.stop->stop_requested() || !counter.Count(bytes))
      return false;
    const std::uint64_t free_end = counter.TokenFreeEnd();
    const std::uint64_t take = free_end - given;
    given = free_end;
    if (take <= held.size()) {  // the token held goes on (or only its last bytes are held)
      if (take > 0 && !Give(std::string_view(held).substr(0, take), false))
        return false;
      held.erase(0, take);
      held.append(bytes);
      return true;
    }
    if (!held.empty() && !Give(held, false))
      return false;
    const std::size_t from_bytes = take - held.size();
    if (!Give(bytes.substr(0, from_bytes), false))
      return false;
    std::string rest(bytes.substr(from_bytes));
    held.swap(rest);  // lets a long token's bytes go
    return true;
  }

  std::stop_token stop;  // a copy: the caller's may be a temporary
  MarkupCounter counter;
  ParserPtr parser;
  ParseState parse;
  std::string held;         // the bytes counted but not given: an unfinished token
  std::uint64_t given = 0;  // bytes given to the parser
  bool going = true;
};

XmlPieceParser::XmlPieceParser(const MarkupCaps& caps, XmlHandler& handler,
                               const std::stop_token& stop)
    : state_(std::make_unique<State>(caps, handler, stop)) {
  XML_Parser parser = state_->parser.get();
  if (parser == nullptr) {
    state_->going = false;
    return;
  }
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetUserData(parser, &state_->parse);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnCharacters);
  XML_SetNamespaceDeclHandler(parser, OnNamespaceStart, OnNamespaceEnd);
  XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
#ifdef QEVRA_EXPAT_REPARSE_DEFERRAL
  XML_SetReparseDeferralEnabled(parser, XML_FALSE);  // no token is given unfinished
#endif
}

XmlPieceParser::~XmlPieceParser() = default;

bool XmlPieceParser::Feed(std::string_view bytes) {
  // At most this much at a time, so that a part given whole is not copied whole.
  constexpr std::size_t kStep = std::size_t{1} << 20;
  while (state_->going && !bytes.empty()) {
    const std::string_view step = bytes.substr(0, kStep);
    bytes.remove_prefix(step.size());
    state_->going = state_->Step(step);
  }
  return state_->going;
}

bool XmlPieceParser::Finish() {
  State& state = *state_;
  const bool parsed = state.going && state.counter.Finish() &&
                      !state.parse.stop->stop_requested() && state.Give(state.held, true);
  state.going = false;
  std::string().swap(state.held);
  return parsed;
}

bool ParseXml(std::string_view xml, const MarkupCaps& caps, XmlHandler& handler,
              const std::stop_token& stop) {
  XmlPieceParser parser(caps, handler, stop);
  return parser.Feed(xml) && parser.Finish();
}

bool ParseXmlAndFree(std::string&& xml, const MarkupCaps& caps, XmlHandler& handler,
                     const std::stop_token& stop) {
  const std::string owned(std::move(xml));
  return ParseXml(owned, caps, handler, stop);
}

}  // namespace qevra::formats::open_xml
