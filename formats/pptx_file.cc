// formats/pptx_file.cc
//
// The presentation package: from _rels/.rels to the presentation, its slides, notes,
// diagrams, masters and layouts in reading order, which parts are kept and how; and the
// new package built from them, media copied as they are stored.
#include "formats/pptx_file.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "formats/open_xml_package.h"
#include "formats/pptx_xml.h"
#include "formats/text_codecs.h"
#include "formats/zip_writer.h"

namespace qevra::formats {

using pptx::PartRole;

struct PptxLayout {
  struct Link {
    std::string id;
    std::string type;
    std::string target;  // an item name of a kept part
  };
  struct Part {
    std::string name;
    std::string content_type;
    bool copied = false;     // media: copied as stored from the original
    std::uint64_t item = 0;  // copied: its entry in the original
    PartRole role = PartRole::kOther;
    std::string xml;                 // not copied: the part as it was read
    std::vector<std::size_t> units;  // the deck's unit of each of the part's own units
    std::vector<Link> links;
  };

  std::filesystem::path path;  // the original, when read from a file
  std::string_view bytes;      // the original, when read from bytes
  bool from_bytes = false;
  std::string main_type;  // the package's relationship to the presentation
  std::string main;
  std::vector<Part> parts;
  std::size_t unit_count = 0;
};

namespace {

namespace fs = std::filesystem;
using open_xml::Package;
using open_xml::Relationship;
using open_xml::XmlAttributes;
using open_xml::XmlName;

constexpr open_xml::MarkupCaps kSmallMarkup = {
    .elements = 1'000'000, .attributes = 4'000'000, .attributes_per_element = 1'000};

std::string Lower(std::string_view text) {
  return AsciiLower(text);
}

// The last segment of a relationship type, for the three families of types a
// presentation uses; empty for any other.
std::string_view TypeName(std::string_view type) {
  constexpr std::string_view kFamilies[] = {
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
      "http://purl.oclc.org/ooxml/officeDocument/relationships/",
      "http://schemas.microsoft.com/office/2007/relationships/",
  };
  for (const std::string_view family : kFamilies) {
    if (type.starts_with(family))
      return type.substr(family.size());
  }
  return {};
}

enum class LinkKind {
  kDropped,
  kMedia,     // copied as stored
  kOtherXml,  // kept, no units
  kSlide,
  kNotes,
  kLayout,
  kMaster,  // a slide master, notes master or handout master
  kDiagramData,
  kVba,
};

LinkKind KindOf(std::string_view type) {
  const std::string_view name = TypeName(type);
  if (name == "image" || name == "media" || name == "video" || name == "audio")
    return LinkKind::kMedia;
  if (name == "theme" || name == "themeOverride" || name == "presProps" || name == "viewProps" ||
      name == "tableStyles" || name == "diagramLayout" || name == "diagramQuickStyle" ||
      name == "diagramColors")
    return LinkKind::kOtherXml;
  if (name == "slide")
    return LinkKind::kSlide;
  if (name == "notesSlide")
    return LinkKind::kNotes;
  if (name == "slideLayout")
    return LinkKind::kLayout;
  if (name == "slideMaster" || name == "notesMaster" || name == "handoutMaster")
    return LinkKind::kMaster;
  if (name == "diagramData")
    return LinkKind::kDiagramData;
  if (name == "vbaProject")
    return LinkKind::kVba;
  return LinkKind::kDropped;
}

bool IsMainContentType(std::string_view type) {
  return type ==
             "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml" ||
         type ==
             "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml" ||
         type == "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml";
}

bool IsPresentationNamespace(std::string_view uri) {
  return uri == "http://schemas.openxmlformats.org/presentationml/2006/main" ||
         uri == "http://purl.oclc.org/ooxml/presentationml/main";
}
bool IsRelationshipsNamespace(std::string_view uri) {
  return uri == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
         uri == "http://purl.oclc.org/ooxml/officeDocument/relationships";
}

// The presentation part's lists: slides, masters, the notes and handout masters.
class PresentationLists final : public open_xml::XmlHandler {
 public:
  std::vector<std::string> slides;
  std::vector<std::string> masters;
  std::vector<std::string> other_masters;

  bool Start(const XmlName& name, const XmlAttributes& attributes) override {
    if (!IsPresentationNamespace(name.uri))
      return true;
    std::vector<std::string>* list = nullptr;
    if (name.local == "sldId")
      list = &slides;
    else if (name.local == "sldMasterId")
      list = &masters;
    else if (name.local == "notesMasterId" || name.local == "handoutMasterId")
      list = &other_masters;
    if (list != nullptr) {
      if (auto id = attributes.Find("id", IsRelationshipsNamespace))
        list->emplace_back(*id);
      return list != &slides || slides.size() <= kMaxPptxSlides;
    }
    return true;
  }
  bool End(const XmlName&) override { return true; }
  bool Text(std::string_view) override { return true; }
};

// Why a read stopped.
struct Refusal {
  PptxStatus status;
};

class Reader {
 public:
  Reader(Package package, const std::stop_token& stop)
      : package_(std::move(package)), stop_(stop) {}

  PptxRead Read(std::shared_ptr<PptxLayout> layout) {
    layout_ = std::move(layout);
    try {
      ReadPackage();
    } catch (const Refusal& refusal) {
      return {.status = stop_.stop_requested() ? PptxStatus::kStopped : refusal.status};
    }
    layout_->unit_count = texts_.size();
    return {.status = PptxStatus::kRead, .texts = std::move(texts_), .layout = std::move(layout_)};
  }

 private:
  [[noreturn]] static void Refuse(PptxStatus status = PptxStatus::kUnreadable) {
    throw Refusal{status};
  }

  void ReadPackage() {
    std::optional<open_xml::ContentTypes> types = package_.ReadContentTypes(stop_);
    if (!types)
      Refuse();
    types_ = std::move(*types);
    for (const auto& [part, type] : types_.overrides) {
      const std::string lower = Lower(type);
      if (lower.find("vbaproject") != std::string::npos ||
          lower.find("macroenabled") != std::string::npos)
        Refuse();
    }
    std::optional<std::string> main = package_.MainPart(stop_);
    if (!main || !IsMainContentType(types_.Of(*main)))
      Refuse();
    layout_->main = *main;
    // The package's relationship to it is written back in the flavour it came in.
    layout_->main_type = std::string(open_xml::kOfficeDocumentTransitional);
    if (const auto package_links = package_.Relationships("", stop_)) {
      for (const Relationship& link : *package_links) {
        if (link.type == open_xml::kOfficeDocumentStrict && link.target &&
            Lower(*link.target) == Lower(*main))
          layout_->main_type = std::string(open_xml::kOfficeDocumentStrict);
      }
    }

    PresentationLists lists;
    const std::size_t presentation =
        AddXml(layout_->main, LinkKind::kOtherXml, kPptxPresentationPartCap, &lists);
    const std::vector<Relationship> links = all_links_[presentation];

    std::vector<std::string> layouts_wanted;  // by the slides, in order
    for (const std::string& id : lists.slides) {
      const Relationship* link = Find(links, id, LinkKind::kSlide);
      if (link == nullptr)
        Refuse();
      if (++slides_ > kMaxPptxSlides)
        Refuse();
      const std::size_t slide = ReadUnitPart(*link->target, LinkKind::kSlide);
      const std::vector<Relationship> own_links = all_links_[slide];
      for (const Relationship& own : own_links) {
        const LinkKind kind = KindOf(own.type);
        if (kind == LinkKind::kNotes)
          ReadUnitPart(*own.target, LinkKind::kNotes);
        else if (kind == LinkKind::kLayout)
          layouts_wanted.push_back(*own.target);
      }
    }

    for (const std::string& id : lists.masters) {
      const Relationship* link = Find(links, id, LinkKind::kMaster);
      if (link == nullptr)
        Refuse();
      if (IsRead(*link->target))
        Refuse();  // a master listed twice
      const std::size_t master = ReadUnitPart(*link->target, LinkKind::kMaster);
      const std::vector<Relationship> master_links = all_links_[master];
      const std::vector<std::string> layout_ids = layout_ids_[master];
      for (const std::string& layout_id : layout_ids) {
        const Relationship* layout = Find(master_links, layout_id, LinkKind::kLayout);
        if (layout == nullptr)
          continue;
        if (IsRead(*layout->target))
          Refuse();  // a layout under two masters, or a master under a master
        ReadUnitPart(*layout->target, LinkKind::kLayout);
      }
    }
    for (const std::string& layout : layouts_wanted)
      ReadUnitPart(layout, LinkKind::kLayout, /*again=*/true);
    for (const std::string& id : lists.other_masters) {
      if (const Relationship* link = Find(links, id, LinkKind::kMaster))
        ReadUnitPart(*link->target, LinkKind::kMaster, /*again=*/true);
    }
    // Masters and layouts reached only through another part's links (a layout's master, a
    // notes slide's notes master) come last, each once.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const auto [name, kind] = pending_[i];
      ReadUnitPart(name, kind, /*again=*/true);
    }
    Finish();
  }

  // The part's links whose targets are parts of the package, read from its relationships
  // part (an unreadable one refuses the deck).
  std::vector<Relationship> Links(std::size_t part) {
    const std::string name = layout_->parts[part].name;
    if (!package_.Locate(open_xml::RelationshipsPartName(name)))
      return {};
    auto links = package_.Relationships(name, stop_);
    if (!links)
      Refuse();
    std::vector<Relationship> kept;
    for (Relationship& link : *links) {
      if (link.target && package_.Locate(*link.target))
        kept.push_back(std::move(link));
    }
    // Every part a kept part leads to, other than those read in their own order.
    for (const Relationship& link : kept) {
      switch (KindOf(link.type)) {
        case LinkKind::kMedia:
          AddCopied(*link.target);
          break;
        case LinkKind::kOtherXml:
          if (!Reached(*link.target, LinkKind::kOtherXml))
            AddXml(*link.target, LinkKind::kOtherXml, kPptxPartCap, nullptr);
          break;
        case LinkKind::kLayout:
          // A slide's layout is read after the masters, in the slides' order.
          if (layout_->parts[part].role != PartRole::kSlide)
            pending_.emplace_back(*link.target, LinkKind::kLayout);
          break;
        case LinkKind::kMaster:
          pending_.emplace_back(*link.target, LinkKind::kMaster);
          break;
        case LinkKind::kVba:
          Refuse();
        default:
          break;
      }
    }
    all_links_[part] = kept;
    return kept;
  }

  static const Relationship* Find(const std::vector<Relationship>& links, std::string_view id,
                                  LinkKind kind) {
    for (const Relationship& link : links) {
      if (link.id == id && KindOf(link.type) == kind)
        return &link;
    }
    return nullptr;
  }

  bool IsRead(std::string_view name) const { return index_.contains(Lower(name)); }

  // Whether `name` was read already, as `kind`: reached as another kind, it refuses the
  // deck (a layout that is its own master, a slide that is a layout).
  bool Reached(std::string_view name, LinkKind kind) const {
    const auto it = kinds_.find(Lower(name));
    if (it == kinds_.end())
      return false;
    if (it->second != kind)
      Refuse();
    return true;
  }

  std::string Inflate(std::string_view name, std::uint64_t cap) {
    const auto item = package_.Locate(name);
    if (!item)
      Refuse();
    auto bytes = package_.Inflate(*item, cap, stop_);
    if (!bytes)
      Refuse();
    // Inflated in pieces, the part has room for one more; the layout keeps thousands.
    bytes->shrink_to_fit();
    return std::move(*bytes);
  }

  // Adds an XML part with no units of its own (parsed by `lists` first when given), and
  // what it leads to.
  std::size_t AddXml(const std::string& name, LinkKind kind, std::uint64_t cap,
                     open_xml::XmlHandler* lists) {
    std::string xml = Inflate(name, cap);
    if (lists != nullptr && !open_xml::ParseXml(xml, kSmallMarkup, *lists, stop_))
      Refuse();
    auto scan = pptx::ScanPart(xml, PartRole::kOther, 0, stop_);
    if (!scan)
      Refuse();
    Count(*scan);
    const std::size_t part = AddPart(name, kind, PartRole::kOther, std::move(xml));
    Links(part);
    return part;
  }

  std::size_t AddPart(const std::string& name, LinkKind kind, PartRole role, std::string xml) {
    const std::string type = types_.Of(name);
    if (type.empty())
      Refuse();
    kinds_[Lower(name)] = kind;
    index_[Lower(name)] = layout_->parts.size();
    layout_->parts.push_back(
        {.name = name, .content_type = type, .role = role, .xml = std::move(xml)});
    return layout_->parts.size() - 1;
  }

  void AddCopied(const std::string& name) {
    if (Reached(name, LinkKind::kMedia))
      return;
    const auto item = package_.Locate(name);
    if (!item)
      return;
    std::string type = types_.Of(name);
    if (type.empty())
      type = "application/octet-stream";
    kinds_[Lower(name)] = LinkKind::kMedia;
    index_[Lower(name)] = layout_->parts.size();
    layout_->parts.push_back({.name = name, .content_type = type, .copied = true, .item = *item});
  }

  void Count(const pptx::PartScan& scan) {
    if (scan.equations)
      Refuse(PptxStatus::kEquations);
    if (scan.too_much_text)
      Refuse(PptxStatus::kTooMuchText);
    paragraphs_ += scan.paragraphs;
    if (paragraphs_ > kMaxPptxParagraphs)
      Refuse();
  }

  // Reads a part whose paragraphs are units, its diagrams' data at their places. A part
  // reached `again` is read once; any other read a second time refuses the deck.
  std::size_t ReadUnitPart(const std::string& name, LinkKind kind, bool again = false) {
    if (Reached(name, kind)) {
      if (!again)
        Refuse();
      return index_[Lower(name)];
    }
    const PartRole role = kind == LinkKind::kLayout || kind == LinkKind::kMaster ? PartRole::kMaster
                          : kind == LinkKind::kDiagramData ? PartRole::kDiagramData
                                                           : PartRole::kSlide;
    std::string xml = Inflate(name, kPptxPartCap);
    auto scan = pptx::ScanPart(xml, role, kMaxPptxTextUnits - text_units_, stop_);
    if (!scan)
      Refuse();
    Count(*scan);
    text_units_ += scan->text_units;
    const std::size_t part = AddPart(name, kind, role, std::move(xml));
    layout_ids_[part] = scan->layout_ids;
    const std::vector<Relationship> links = Links(part);

    std::size_t taken = 0;
    const auto take_own = [&](std::size_t until) {
      for (; taken < until && taken < scan->units.size(); ++taken) {
        layout_->parts[part].units.push_back(texts_.size());
        texts_.push_back(std::move(scan->units[taken]));
      }
    };
    for (const pptx::PartScan::Diagram& diagram : scan->diagrams) {
      take_own(diagram.before);
      const Relationship* data = Find(links, diagram.data_id, LinkKind::kDiagramData);
      if (data == nullptr)
        continue;
      ReadUnitPart(*data->target, LinkKind::kDiagramData);  // once: not on two slides
    }
    take_own(scan->units.size());
    return part;
  }

  // Each kept part's links to other kept parts.
  void Finish() {
    for (auto& [part, links] : all_links_) {
      for (const Relationship& link : links) {
        if (KindOf(link.type) != LinkKind::kDropped && IsRead(*link.target)) {
          layout_->parts[part].links.push_back(
              {.id = link.id,
               .type = link.type,
               .target = layout_->parts[index_[Lower(*link.target)]].name});
        }
      }
    }
  }

  Package package_;
  std::stop_token stop_;
  std::shared_ptr<PptxLayout> layout_;
  open_xml::ContentTypes types_;
  std::vector<std::u16string> texts_;
  std::map<std::string, std::size_t> index_;  // lower-case name -> part
  std::map<std::string, LinkKind> kinds_;     // lower-case name -> what it was read as
  std::map<std::size_t, std::vector<std::string>> layout_ids_;
  std::map<std::size_t, std::vector<Relationship>> all_links_;
  std::vector<std::pair<std::string, LinkKind>> pending_;
  std::size_t slides_ = 0;
  std::size_t paragraphs_ = 0;
  std::size_t text_units_ = 0;
};

bool MediaCopyable(const PptxLayout& layout);

PptxRead ReadPackage(open_xml::OpenedPackage opened, std::shared_ptr<PptxLayout> layout,
                     const std::stop_token& stop) {
  if (opened.status == open_xml::PackageStatus::kOleFile)
    return {.status = PptxStatus::kOleFile};
  if (!opened.package)
    return {.status = stop.stop_requested() ? PptxStatus::kStopped : PptxStatus::kUnreadable};
  PptxRead read = Reader(std::move(*opened.package), stop).Read(std::move(layout));
  if (read.status == PptxStatus::kRead && !MediaCopyable(*read.layout))
    return {.status = PptxStatus::kUnreadable};
  return read;
}

// ---------------------------------------------------------------------------
// Writing.

std::string ContentTypesPart(const PptxLayout& layout) {
  std::vector<open_xml::PartType> parts;
  parts.reserve(layout.parts.size());
  for (const PptxLayout::Part& part : layout.parts)
    parts.push_back({.name = part.name, .content_type = part.content_type});
  return open_xml::ContentTypesXml(parts);
}

// Targets are written from the package root, whatever folder the source part is in.
std::string RelationshipsPart(const std::vector<PptxLayout::Link>& links) {
  std::vector<open_xml::RelationshipToWrite> written;
  written.reserve(links.size());
  for (const PptxLayout::Link& link : links)
    written.push_back({.id = link.id, .type = link.type, .target = "/" + link.target});
  return open_xml::RelationshipsXml(written);
}

// The original package, opened again for its media.
std::optional<Package> OpenOriginal(const PptxLayout& layout) {
  open_xml::OpenedPackage opened =
      layout.from_bytes ? Package::OpenBytes(layout.bytes) : Package::Open(layout.path);
  return std::move(opened.package);
}

// Whether each medium can be copied as it is stored (read as stored, nothing inflated): a
// deck whose media cannot be copied is not read.
bool MediaCopyable(const PptxLayout& layout) {
  std::optional<Package> original;
  std::uint64_t written = 0;
  const ByteSink count = [&](std::string_view bytes) {
    written += bytes.size();
    return true;
  };
  open_xml::ZipWriter probe(count);
  for (const PptxLayout::Part& part : layout.parts) {
    if (!part.copied)
      continue;
    if (!original && !(original = OpenOriginal(layout)))
      return false;
    if (!probe.Copy(*original, part.item, part.name))
      return false;
  }
  return true;
}

}  // namespace

PptxRead ReadPptx(const fs::path& path, const std::stop_token& stop) {
  try {
    auto layout = std::make_shared<PptxLayout>();
    layout->path = path;
    return ReadPackage(Package::Open(path, kPptxBudget), std::move(layout), stop);
  } catch (...) {
    return {.status = PptxStatus::kUnreadable};
  }
}

namespace {

PptxRead ReadBytes(std::string_view bytes, const std::stop_token& stop) {
  try {
    auto layout = std::make_shared<PptxLayout>();
    layout->bytes = bytes;
    layout->from_bytes = true;
    return ReadPackage(Package::OpenBytes(bytes, kPptxBudget), std::move(layout), stop);
  } catch (...) {
    return {.status = PptxStatus::kUnreadable};
  }
}

}  // namespace

PptxRead ReadPptxFromBytes(std::string_view bytes, const std::stop_token& stop) {
  return ReadBytes(bytes, stop);
}

std::optional<std::string> BuildPptx(const PptxLayout& layout,
                                     std::span<const std::u16string> texts) {
  std::string bytes;
  const bool written = WritePptx(layout, texts, [&](std::string_view piece) {
    bytes += piece;
    return true;
  });
  if (!written)
    return std::nullopt;
  return bytes;
}

bool WritePptx(const PptxLayout& layout, std::span<const std::u16string> texts,
               const std::function<bool(std::string_view)>& out) {
  if (texts.size() != layout.unit_count)
    return false;
  try {
    std::optional<Package> original;
    const bool copies = std::any_of(layout.parts.begin(), layout.parts.end(),
                                    [](const PptxLayout::Part& part) { return part.copied; });
    if (copies && !(original = OpenOriginal(layout)))
      return false;

    const ByteSink sink = out;
    open_xml::ZipWriter zip(sink);
    std::vector<PptxLayout::Link> package_links(1);
    package_links[0].id = "rId1";
    package_links[0].type = layout.main_type;
    package_links[0].target = layout.main;
    if (!zip.Add("[Content_Types].xml", ContentTypesPart(layout)) ||
        !zip.Add("_rels/.rels", RelationshipsPart(package_links)))
      return false;
    for (const PptxLayout::Part& part : layout.parts) {
      if (part.copied) {
        if (!zip.Copy(*original, part.item, part.name))
          return false;
      } else {
        std::vector<const std::u16string*> own;
        own.reserve(part.units.size());
        for (const std::size_t unit : part.units)
          own.push_back(&texts[unit]);
        const std::optional<std::string> xml = pptx::RewritePart(part.xml, part.role, own);
        if (!xml || !zip.Add(part.name, *xml))
          return false;
      }
      if (!part.links.empty() &&
          !zip.Add(open_xml::RelationshipsPartName(part.name), RelationshipsPart(part.links)))
        return false;
    }
    return zip.Finish();
  } catch (...) {
    return false;
  }
}

}  // namespace qevra::formats
