// formats/pptx_xml.cc
//
// The walk over one presentation part: a namespace-aware parse whose events are written
// back with the prefixes they came with, and the rules for paragraphs, removed elements
// and removed attributes.
#include "formats/pptx_xml.h"

#include <utility>

#include "formats/open_xml_package.h"
#include "formats/text_codecs.h"

namespace qevra::formats::pptx {
namespace {

using open_xml::XmlAttributes;
using open_xml::XmlName;

// Markup one part may hold.
constexpr open_xml::MarkupCaps kPartMarkup = {
    .elements = 1'000'000, .attributes = 4'000'000, .attributes_per_element = 1'000};

// Names in XML's own namespace are always written with the reserved "xml:" prefix and are never
// looked up or declared.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// Elements in this namespace are never written: AlternateContent and Fallback are passed through
// so their children stand in their place, and every other element in it is skipped with its
// content.
constexpr std::string_view kMarkupCompatibility =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kDrawing2010 = "http://schemas.microsoft.com/office/drawing/2010/main";
constexpr std::string_view kDiagramDrawing =
    "http://schemas.microsoft.com/office/drawing/2008/diagram";
constexpr std::string_view kPowerPoint2010 =
    "http://schemas.microsoft.com/office/powerpoint/2010/main";

// Each namespace test accepts both the transitional and the strict URI for the same vocabulary.
bool IsDrawing(std::string_view uri) {
  return uri == "http://schemas.openxmlformats.org/drawingml/2006/main" ||
         uri == "http://purl.oclc.org/ooxml/drawingml/main";
}
bool IsPresentation(std::string_view uri) {
  return uri == "http://schemas.openxmlformats.org/presentationml/2006/main" ||
         uri == "http://purl.oclc.org/ooxml/presentationml/main";
}
bool IsRelationships(std::string_view uri) {
  return uri == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
         uri == "http://purl.oclc.org/ooxml/officeDocument/relationships";
}
bool IsDiagram(std::string_view uri) {
  return uri == "http://schemas.openxmlformats.org/drawingml/2006/diagram" ||
         uri == "http://purl.oclc.org/ooxml/drawingml/diagram";
}
bool IsTable(std::string_view uri) {
  return uri == "http://schemas.openxmlformats.org/drawingml/2006/table" ||
         uri == "http://purl.oclc.org/ooxml/drawingml/table";
}
bool IsMath(std::string_view uri) {
  return uri == "http://schemas.openxmlformats.org/officeDocument/2006/math" ||
         uri == "http://purl.oclc.org/ooxml/officeDocument/math";
}

// Equations are detected so that RewritePart can refuse the part; reading only reports them in the
// scan.
bool IsEquation(const XmlName& name) {
  return (name.uri == kDrawing2010 && name.local == "m") ||
         (IsMath(name.uri) && (name.local == "oMath" || name.local == "oMathPara"));
}

// Elements left out with everything inside them, wherever they stand.
bool IsRemoved(const XmlName& name) {
  // Hyperlinks on text and shapes are removed whole, as are the presentation-level lists of custom
  // data, custom shows, embedded fonts and controls, and section lists.
  if (IsDrawing(name.uri))
    return name.local == "hlinkClick" || name.local == "hlinkHover";
  if (IsPresentation(name.uri))
    return name.local == "custDataLst" || name.local == "custShowLst" ||
           name.local == "embeddedFontLst" || name.local == "controls";
  if (name.uri == kPowerPoint2010)
    return name.local == "sectionLst";
  if (name.uri == kDiagramDrawing)
    return name.local == "dataModelExt";
  return false;
}

// One class serves both passes: with no texts it only fills the scan, and with texts it also
// rebuilds the part in out_, replacing each unit paragraph's content in the same order the reading
// pass found them.
class Walker final : public open_xml::XmlHandler {
 public:
  // Reading when `texts` is null.
  Walker(PartRole role, std::size_t text_cap, std::span<const std::u16string* const>* texts)
      : role_(role), text_cap_(text_cap), texts_(texts) {
    // Writing starts with the XML declaration because every element is re-emitted from parse
    // events rather than copied from the input.
    if (writing())
      out_ = open_xml::kXmlDeclaration;
  }

  PartScan& scan() { return scan_; }
  std::string& out() { return out_; }
  std::size_t used() const { return used_; }
  bool failed_text() const { return failed_text_; }

  // Bindings declared on an element arrive before its Start, so they wait in pending_ and are
  // written as attributes of that element's start tag.
  bool NamespaceStart(std::string_view prefix, std::string_view uri) override {
    pending_.push_back({std::string(prefix), std::string(uri), false});
    return true;
  }

  bool NamespaceEnd(std::string_view prefix) override {
    // The innermost binding with that prefix is removed; std::next(it).base() turns the reverse
    // iterator into the forward position of that same binding.
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
      if (it->prefix == prefix) {
        scope_.erase(std::next(it).base());
        break;
      }
    }
    return true;
  }

  bool Start(const XmlName& name, const XmlAttributes& attributes) override {
    ++depth_;
    const bool emitted = StartElement(name, attributes);
    // A binding counts as written only when its element reached the output, so AppendName
    // re-declares any binding whose element was skipped or was an mc wrapper.
    for (Binding& binding : pending_) {
      binding.written = emitted && writing();
      scope_.push_back(std::move(binding));
    }
    pending_.clear();
    // Returning false stops the parse once the text cap is passed; ScanPart then still returns the
    // scan so the caller can see too_much_text.
    return !scan_.too_much_text;
  }

  bool End(const XmlName& name) override {
    EndElement(name);
    --depth_;
    return true;
  }

  bool Text(std::string_view utf8) override {
    if (skip_depth_ != 0)
      return true;
    // Only character data inside an a:t that is a direct child of a run-like element in an open
    // paragraph becomes unit text.
    if (in_text_ && paragraph_.open)
      paragraph_.text += utf8;
    // Text is escaped again because it is written back from parse events.
    if (writing())
      open_xml::AppendXmlEscaped(utf8, out_);
    return true;
  }

 private:
  struct Binding {
    std::string prefix;
    std::string uri;
    bool written = false;  // declared on an element that is in the output
  };

  struct Paragraph {
    bool open = false;
    int depth = 0;
    std::string prefix;    // "a:" as the paragraph's element was written
    std::size_t body = 0;  // where the content starts in out_
    std::string text;      // UTF-8
    // Stays true while every run-like child is a slide-number or date field, a line break never
    // counts, or a run without text.
    bool fields_only = true;
    bool emptied = false;        // a master's placeholder prompt
    std::string properties;      // a:pPr
    std::string run_properties;  // the first run's a:rPr
    std::string end_properties;  // a:endParaRPr
    bool seen_run = false;
  };

  // One open graphicFrame: the nesting depth it started at, the position in out_ where its start
  // tag begins, and whether its graphic is of a kind that is dropped, so the whole frame is cut
  // back at its end.
  struct Frame {
    int depth = 0;
    std::size_t at = 0;
    bool drop = false;
  };

  bool writing() const { return texts_ != nullptr; }

  // Everything until the end tag at this depth is ignored, including text and nested bindings'
  // output.
  void Skip() { skip_depth_ = depth_; }

  // Whether the element is in the output.
  bool StartElement(const XmlName& name, const XmlAttributes& attributes) {
    // Checked before the skip test, so an equation inside a skipped mc:Choice still flags the
    // part.
    if (IsEquation(name))
      scan_.equations = true;
    if (skip_depth_ != 0)
      return false;
    if (name.uri == kMarkupCompatibility) {
      // The fallback stands in place of the alternate content; every choice goes.
      if (name.local == "Choice") {
        Skip();
      } else if (name.local != "AlternateContent" && name.local != "Fallback") {
        Skip();
      }
      return false;
    }
    if (IsRemoved(name)) {
      Skip();
      return false;
    }
    const bool drawing = IsDrawing(name.uri);
    const bool presentation = IsPresentation(name.uri);
    // lost_shape_ is set only by elements met earlier in the part, so timing is dropped only after
    // some shape before it was removed.
    if (presentation && name.local == "timing" && lost_shape_) {
      Skip();  // animations may point at a shape that is gone
      return false;
    }
    if (presentation && name.local == "contentPart") {
      lost_shape_ = true;
      Skip();
      return false;
    }
    if (drawing && name.local == "graphicData") {
      // Only tables and SmartArt diagrams survive; any other graphic, such as a chart or an
      // embedded object, marks its enclosing frame to be cut entirely.
      const std::string_view uri = attributes.Find("uri").value_or("");
      if (!IsTable(uri) && !IsDiagram(uri)) {
        if (!frames_.empty())
          frames_.back().drop = true;
        lost_shape_ = true;
        Skip();
        return false;
      }
    }
    if (presentation && name.local == "graphicFrame")
      frames_.push_back({.depth = depth_, .at = out_.size()});
    if (presentation && name.local == "sp")
      placeholders_.push_back(false);
    // A placeholder is ordinary unless hasCustomPrompt is "1" or "true"; a custom prompt is kept
    // as a unit.
    if (presentation && name.local == "ph" && !placeholders_.empty()) {
      const std::string_view custom = attributes.Find("hasCustomPrompt").value_or("");
      placeholders_.back() = custom != "1" && custom != "true";
    }
    if (presentation && name.local == "sldLayoutId" && !writing()) {
      if (auto id = attributes.Find("id", IsRelationships))
        scan_.layout_ids.emplace_back(*id);
    }
    // before holds the number of units read so far, so the diagram's own units can be placed at
    // that point in reading order.
    if (IsDiagram(name.uri) && name.local == "relIds" && !writing()) {
      if (auto id = attributes.Find("dm", IsRelationships))
        scan_.diagrams.push_back({.data_id = std::string(*id), .before = scan_.units.size()});
    }

    std::size_t tag_start = out_.size();
    // WriteStartTag fails when a prefixed name has no binding in scope.
    if (writing() && !WriteStartTag(name, attributes))
      return false;

    // A paragraph nested inside an open one does not open another; its text joins the outer
    // paragraph.
    if (drawing && name.local == "p" && !paragraph_.open) {
      OpenParagraph(tag_start);
    } else if (drawing && paragraph_.open && run_depth_ == 0) {
      if (name.local == "r" || name.local == "fld" || name.local == "br") {
        run_depth_ = depth_;
        run_text_start_ = paragraph_.text.size();
        if (name.local == "br") {
          paragraph_.text += '\n';
          paragraph_.fields_only = false;
        }
        if (name.local == "fld") {
          const std::string_view type = attributes.Find("type").value_or("");
          if (type != "slidenum" && !type.starts_with("datetime"))
            paragraph_.fields_only = false;
        }
        // first_run_ marks the first run or field, whose rPr becomes the properties of every
        // rewritten run.
        first_run_ = name.local != "br" && !paragraph_.seen_run;
        if (name.local != "br")
          paragraph_.seen_run = true;
      } else if (name.local == "pPr" || name.local == "endParaRPr") {
        capture_ = name.local == "pPr" ? &paragraph_.properties : &paragraph_.end_properties;
        capture_depth_ = depth_;
        capture_at_ = tag_start;
      }
    } else if (drawing && run_depth_ != 0) {
      if (name.local == "t" && depth_ == run_depth_ + 1)
        in_text_ = true;
      if (name.local == "rPr" && depth_ == run_depth_ + 1 && first_run_) {
        capture_ = &paragraph_.run_properties;
        capture_depth_ = depth_;
        capture_at_ = tag_start;
      }
    }
    return true;
  }

  void EndElement(const XmlName& name) {
    if (skip_depth_ != 0) {
      if (depth_ == skip_depth_)
        skip_depth_ = 0;
      return;
    }
    if (name.uri == kMarkupCompatibility)
      return;
    const bool drawing = IsDrawing(name.uri);
    const bool presentation = IsPresentation(name.uri);
    if (writing())
      WriteEndTag(name);
    // The capture is the whole element, start and end tags included, e.g. "<a:pPr algn=\"ctr\"/>",
    // taken from where its start tag began.
    if (capture_ != nullptr && depth_ == capture_depth_) {
      if (writing())
        *capture_ = out_.substr(capture_at_);
      capture_ = nullptr;
    }
    if (drawing && run_depth_ == depth_) {
      // A plain run that added text makes the paragraph real; a slide-number field with text
      // leaves it fields-only because its type was judged at its start.
      if (name.local == "r" && paragraph_.text.size() > run_text_start_)
        paragraph_.fields_only = false;
      run_depth_ = 0;
      in_text_ = false;
      first_run_ = false;
    } else if (drawing && name.local == "t") {
      in_text_ = false;
    }
    // The depth check keeps a nested p's end from closing the outer paragraph.
    if (drawing && name.local == "p" && paragraph_.open && depth_ == paragraph_.depth)
      CloseParagraph(name);
    if (presentation && name.local == "sp" && !placeholders_.empty())
      placeholders_.pop_back();
    if (presentation && name.local == "graphicFrame" && !frames_.empty() &&
        frames_.back().depth == depth_) {
      // Cutting back removes the frame's start tag too, so there is no open tag left to
      // self-close.
      if (frames_.back().drop) {
        out_.resize(frames_.back().at);
        open_end_ = std::string::npos;
      }
      frames_.pop_back();
    }
  }

  void OpenParagraph(std::size_t tag_start) {
    ++scan_.paragraphs;
    // body points just past the paragraph's start tag, where the replacement content will begin.
    paragraph_ = Paragraph{.open = true, .depth = depth_, .body = out_.size()};
    if (writing()) {
      // For "<a:p>" the view is "a:p>", the colon at 1 comes before the end at 3, so the prefix is
      // "a:"; an unprefixed tag yields an empty prefix.
      const std::string_view tag(out_.data() + tag_start + 1, out_.size() - tag_start - 1);
      const std::size_t colon = tag.find(':');
      const std::size_t end = tag.find_first_of(" >");
      if (colon != std::string_view::npos && colon < end)
        paragraph_.prefix = std::string(tag.substr(0, colon + 1));
    }
    // Every paragraph of a kOther part is emptied, and in a master only those inside an ordinary
    // placeholder shape.
    paragraph_.emptied =
        role_ == PartRole::kOther ||
        (role_ == PartRole::kMaster && !placeholders_.empty() && placeholders_.back());
  }

  void CloseParagraph(const XmlName& name) {
    paragraph_.open = false;
    // Paragraphs that are empty or fields-only are not units and are written back unchanged.
    if (paragraph_.text.empty() || paragraph_.fields_only)
      return;
    if (paragraph_.emptied) {
      if (writing()) {
        // An emptied paragraph keeps only its pPr and endParaRPr, losing its runs; it is never a
        // unit in either pass.
        out_.resize(paragraph_.body);
        open_end_ = std::string::npos;
        out_ += paragraph_.properties;
        out_ += paragraph_.end_properties;
        WriteEndTag(name);
      }
      return;
    }
    if (!writing()) {
      // Text that is not valid UTF-8 gives no unit.
      std::optional<std::u16string> text = Utf8ToUtf16(paragraph_.text);
      if (!text)
        return;
      scan_.text_units += text->size();
      // The running total is checked after adding, so the first paragraph that crosses text_cap_
      // stops the read and is not stored.
      if (scan_.text_units > text_cap_) {
        scan_.too_much_text = true;
        return;
      }
      scan_.units.push_back(std::move(*text));
      return;
    }
    // used_ still advances so RewritePart sees the count mismatch.
    if (used_ >= texts_->size()) {
      failed_text_ = true;
      ++used_;
      return;
    }
    const std::u16string& text = *(*texts_)[used_++];
    // The original content is dropped and rebuilt from the captured properties and the new text.
    out_.resize(paragraph_.body);
    open_end_ = std::string::npos;
    out_ += paragraph_.properties;
    if (!WriteRuns(text))
      failed_text_ = true;
    out_ += paragraph_.end_properties;
    WriteEndTag(name);
  }

  // The text in runs with the first run's properties, a break at each line end.
  bool WriteRuns(std::u16string_view text) {
    const std::string& p = paragraph_.prefix;
    std::string piece;
    const auto flush = [&] {
      if (piece.empty())
        return;
      // Each stretch between line ends becomes one run; e.g. "A\nB" gives a run with A, a br
      // carrying the same rPr, then a run with B.
      out_ += "<" + p + "r>" + paragraph_.run_properties + "<" + p + "t>";
      out_ += piece;
      out_ += "</" + p + "t></" + p + "r>";
      piece.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\n') {
        flush();
        out_ += "<" + p + "br>" + paragraph_.run_properties + "</" + p + "br>";
        continue;
      }
      const std::optional<char32_t> c = CodePointAt(text, i);
      // One character XML cannot carry fails the whole text rather than being dropped.
      if (!c || !IsXmlChar(*c))
        return false;
      std::string utf8;
      AppendUtf8(*c, utf8);
      open_xml::AppendXmlEscaped(utf8, piece);
    }
    flush();
    return true;
  }

  // The prefix bound to `uri` (innermost first), "xml" for XML's own; nothing when none is.
  const Binding* Find(std::string_view uri, bool attribute) const {
    // Attributes skip the default namespace, since an unprefixed attribute has no namespace;
    // bindings of the element being written are searched last.
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
      if (it->uri == uri && (!attribute || !it->prefix.empty()))
        return &*it;
    }
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      if (it->uri == uri && (!attribute || !it->prefix.empty()))
        return &*it;
    }
    return nullptr;
  }

  // Appends the name, declaring its binding here when the element that declared it is not
  // in the output.
  bool AppendName(const XmlName& name, bool attribute, std::string& out,
                  std::vector<const Binding*>& declare) {
    // Unqualified names are written bare with no lookup.
    if (name.uri.empty()) {
      out += name.local;
      return true;
    }
    if (name.uri == kXmlNamespace) {
      out += "xml:";
      out += name.local;
      return true;
    }
    const Binding* binding = Find(name.uri, attribute);
    if (binding == nullptr)
      return false;
    // A binding whose element is not in the output is declared again here, once per tag however
    // many names use it.
    if (!binding->written && !IsPending(binding)) {
      bool listed = false;
      for (const Binding* b : declare)
        listed = listed || b == binding;
      if (!listed)
        declare.push_back(binding);
    }
    if (!binding->prefix.empty()) {
      out += binding->prefix;
      out += ':';
    }
    out += name.local;
    return true;
  }

  // Compares addresses to tell whether the binding is one of those being declared on this very
  // element.
  bool IsPending(const Binding* binding) const {
    return !pending_.empty() && binding >= pending_.data() &&
           binding < pending_.data() + pending_.size();
  }

  bool KeepsAttribute(const XmlName& element, const XmlName& attribute) const {
    // Namespaced attributes are all kept except r:link on a blip, which points at an image outside
    // the package.
    if (!attribute.uri.empty()) {
      return !(IsDrawing(element.uri) && element.local == "blip" &&
               IsRelationships(attribute.uri) && attribute.local == "link");
    }
    // descr and title carry alternative text; name on a slide's cSld is the slide name; err and
    // dirty are dropped from run properties.
    if (element.local == "cNvPr" && (IsDrawing(element.uri) || IsPresentation(element.uri)))
      return attribute.local != "descr" && attribute.local != "title";
    if (IsPresentation(element.uri) && element.local == "cSld" && role_ == PartRole::kSlide)
      return attribute.local != "name";
    if (IsDrawing(element.uri) && (element.local == "rPr" || element.local == "endParaRPr"))
      return attribute.local != "err" && attribute.local != "dirty";
    return true;
  }

  bool WriteStartTag(const XmlName& name, const XmlAttributes& attributes) {
    std::string tag = "<";
    std::vector<const Binding*> declare;
    bool ok = AppendName(name, false, tag, declare);
    // Declarations made on this element come first, exactly as the parser reported them.
    for (const Binding& binding : pending_) {
      tag += binding.prefix.empty() ? " xmlns" : " xmlns:" + binding.prefix;
      tag += "=\"";
      open_xml::AppendXmlEscaped(binding.uri, tag);
      tag += '"';
    }
    std::string rest;
    // Attributes are built apart first because looking up their names may add bindings to declare,
    // and those must precede them in the tag.
    attributes.ForEach([&](const XmlName& attribute, std::string_view value) {
      if (!KeepsAttribute(name, attribute))
        return;
      rest += ' ';
      ok = ok && AppendName(attribute, true, rest, declare);
      rest += "=\"";
      open_xml::AppendXmlEscaped(value, rest);
      rest += '"';
    });
    for (const Binding* binding : declare) {
      tag += binding->prefix.empty() ? " xmlns" : " xmlns:" + binding->prefix;
      tag += "=\"";
      open_xml::AppendXmlEscaped(binding->uri, tag);
      tag += '"';
    }
    tag += rest;
    tag += '>';
    out_ += tag;
    open_end_ = out_.size();
    return ok;
  }

  void WriteEndTag(const XmlName& name) {
    // When nothing was written since the start tag, its final '>' becomes '/' and the element
    // closes itself, e.g. <a:off x="0" y="0"/>.
    if (out_.size() == open_end_) {  // nothing since the start tag: <a:off .../>
      out_.back() = '/';
      out_ += '>';
      open_end_ = std::string::npos;
      return;
    }
    open_end_ = std::string::npos;
    out_ += "</";
    std::vector<const Binding*> declare;
    // Bindings an end tag would need were already declared on its start tag, so the list is
    // discarded.
    AppendName(name, false, out_, declare);
    out_ += '>';
  }

  PartRole role_;
  std::size_t text_cap_;
  std::span<const std::u16string* const>* texts_;
  PartScan scan_;
  std::string out_;
  std::vector<Binding> scope_;
  std::vector<Binding> pending_;
  int depth_ = 0;
  int skip_depth_ = 0;
  bool lost_shape_ = false;
  std::vector<Frame> frames_;
  std::vector<bool> placeholders_;  // per open shape: an ordinary placeholder
  Paragraph paragraph_;
  int run_depth_ = 0;
  std::size_t run_text_start_ = 0;
  bool first_run_ = false;
  bool in_text_ = false;
  std::string* capture_ = nullptr;
  int capture_depth_ = 0;
  std::size_t capture_at_ = 0;
  std::size_t used_ = 0;
  bool failed_text_ = false;
  std::size_t open_end_ = std::string::npos;  // just after the last start tag written
};

}  // namespace

std::optional<PartScan> ScanPart(std::string_view xml, PartRole role, std::size_t text_cap,
                                 const std::stop_token& stop) {
  Walker walker(role, text_cap, nullptr);
  // A failed parse still yields the scan when it was stopped by the text cap, so the caller can
  // report too much text instead of unreadable.
  const bool parsed = open_xml::ParseXml(xml, kPartMarkup, walker, stop);
  if (!parsed && !walker.scan().too_much_text)
    return std::nullopt;
  return std::move(walker.scan());
}

std::optional<std::string> RewritePart(std::string_view xml, PartRole role,
                                       std::span<const std::u16string* const> texts) {
  // The text cap plays no part when writing, so it is unlimited.
  Walker walker(role, SIZE_MAX, &texts);
  // The rebuilt part is returned only if every text was used exactly once, each could be written,
  // and the part has no equations.
  if (!open_xml::ParseXml(xml, kPartMarkup, walker, {}) || walker.failed_text() ||
      walker.used() != texts.size() || walker.scan().equations)
    return std::nullopt;
  return std::move(walker.out());
}

}  // namespace qevra::formats::pptx
