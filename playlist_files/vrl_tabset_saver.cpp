#include "playlist_files/vrl_tabset_saver.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "metadata/vrl_replaygain.h"
#include "platform/files/vrl_files.h"
#include "playlist_files/vrl_xml_file.h"
#include "playlist_files/vrl_xml_scanner.h"

namespace vrl {

const TTrackArray& Ttab::Tracks() const {
  static const TTrackArray kNone;
  return tracks_ ? *tracks_ : kNone;
}

// Only an array the tab made itself, and holds alone, is changed in place;
// one handed over, or shared with a copy of the tab, is copied first.
TTrackArray& Ttab::Own() {
  if (!owned_ || tracks_.use_count() > 1) SetTracks(Tracks());
  return const_cast<TTrackArray&>(*tracks_);
}

namespace {

constexpr const char* kClient = "Vorlamp";
constexpr const char* kStart = "start";
constexpr const char* kEnd = "end";
constexpr const char* kSheet = "sheet";

// Loudness values, each written only when the track has it.
struct TGainAttribute {
  const char* Name;
  float TReplayGain::*Value;
  bool Peak;
};
constexpr TGainAttribute kGainAttributes[] = {
    {"trackgain", &TReplayGain::TrackGain, false},
    {"trackpeak", &TReplayGain::TrackPeak, true},
    {"albumgain", &TReplayGain::AlbumGain, false},
    {"albumpeak", &TReplayGain::AlbumPeak, true},
};

using Field = TTabsetField;
using Kind = TTabsetField::TKind;

const Field kFields[] = {
    {"valid", Kind::Flag},
    {"artist", Kind::Text, &Ttrack::Artist, &Ttrack::SetArtist},
    {"title", Kind::Text, &Ttrack::Title, &Ttrack::SetTitle},
    {"album", Kind::Text, &Ttrack::Album, &Ttrack::SetAlbum},
    {"year", Kind::Text, &Ttrack::Year, &Ttrack::SetYear},
    {"comment", Kind::Text, &Ttrack::Comment, &Ttrack::SetComment},
    {"track", Kind::TrackNumber},
    {"genre", Kind::Text, &Ttrack::Genre, &Ttrack::SetGenre},
    {"web", Kind::Text, &Ttrack::Url, &Ttrack::SetUrl},
    {"encodedby", Kind::Text, &Ttrack::EncodedBy, &Ttrack::SetEncodedBy},
    {"bitrate", Kind::Text, &Ttrack::Bitrate, &Ttrack::SetBitrate},
    {"frequency", Kind::Text, &Ttrack::SampleRate, &Ttrack::SetSampleRate},
    {"playtimeformated", Kind::Text, &Ttrack::DurationText, &Ttrack::SetDurationText},
    {"playtimeseconds", Kind::Duration},
    {"encoder", Kind::Text, &Ttrack::Encoder, &Ttrack::SetEncoder},
    {"channels", Kind::Text, &Ttrack::ChannelMode, &Ttrack::SetChannelMode},
    {"path", Kind::Path},
};

// --- Writing ---
//
// The file is written straight from the tracks rather than through a DOM,
// which would hold a second copy of every text, and in blocks, so a large
// tabset is never held as one text either.

class TFileSink {
 public:
  explicit TFileSink(TAtomicFileWriter& file) : file_(file) { block_.reserve(kBlock + 4096); }
  void operator()(std::string_view s) {
    block_.append(s);
    if (block_.size() >= kBlock) Flush();
  }
  void Flush() {
    file_.Write(block_);
    block_.clear();
  }

 private:
  static constexpr size_t kBlock = 1 << 20;
  TAtomicFileWriter& file_;
  std::string block_;
};

// Attribute value escaping: markup characters as entities, tab and line
// breaks as character references, so attribute-value normalisation on
// reading gives them back unchanged. Characters XML cannot hold at all are
// dropped: written as references they would make the file one that other
// readers reject, and NUL would cut the value short on reading.
template <class Sink>
void EmitEscaped(Sink& sink, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;"
                         : c == '"' ? "&quot;" : c == '\t' ? "&#9;" : c == '\n' ? "&#10;"
                         : c == '\r' ? "&#13;" : nullptr;
    size_t unfit = entity ? 0 : XmlUnfitLength(text, i);
    if (!entity && unfit == 0) {
      ++i;
      continue;
    }
    sink(text.substr(run, i - run));
    if (entity) sink(entity);
    i += entity ? 1 : unfit;
    run = i;
  }
  sink(text.substr(run));
}

template <class Sink>
void EmitAttribute(Sink& sink, const char* name, std::string_view value) {
  sink(" ");
  sink(name);
  sink("=\"");
  EmitEscaped(sink, value);
  sink("\"");
}

template <class Sink>
void EmitNumberAttribute(Sink& sink, const char* name, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  EmitAttribute(sink, name, std::string_view(digits, static_cast<size_t>(end - digits)));
}

// The shortest decimal text (no exponent, which tag readers do not take)
// that reads back as the same float.
template <class Sink>
void EmitGains(Sink& sink, const TReplayGain& gain) {
  for (const TGainAttribute& a : kGainAttributes) {
    const float value = gain.*a.Value;
    if (std::isnan(value)) continue;
    char digits[80];  // the longest fixed form of a float is about 55 characters
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    if (ec != std::errc()) continue;
    EmitAttribute(sink, a.Name, std::string_view(digits, static_cast<size_t>(end - digits)));
  }
}

template <class Sink>
void EmitTrack(Sink& sink, const Ttrack& track) {
  sink("    <track");
  for (const Field& f : kFields) {
    switch (f.Kind) {
      case Kind::Flag: EmitAttribute(sink, f.Name, track.HasTag() ? "1" : "0"); break;
      case Kind::Text: EmitAttribute(sink, f.Name, (track.*f.Get)()); break;
      case Kind::TrackNumber: EmitNumberAttribute(sink, f.Name, track.TrackNumber()); break;
      case Kind::Duration: EmitNumberAttribute(sink, f.Name, track.Duration()); break;
      case Kind::Path: EmitAttribute(sink, f.Name, track.FileName()); break;
    }
  }
  // Parts of an image only; readers that do not know them pass them over.
  if (track.IsPart()) {
    EmitNumberAttribute(sink, kStart, track.StartSample());
    EmitNumberAttribute(sink, kEnd, track.EndSample());
    EmitAttribute(sink, kSheet, track.SheetPath());
  }
  EmitGains(sink, track.Gain());
  sink("/>\n");
}

template <class Sink>
void EmitResume(Sink& sink, const TResumePoint& resume) {
  if (resume.Tab < 0) return;
  EmitNumberAttribute(sink, "resumeTab", resume.Tab);
  EmitNumberAttribute(sink, "resumeTrack", resume.Track);
  EmitNumberAttribute(sink, "resumePosition", resume.PositionMs);
  EmitAttribute(sink, "resumePlaying", resume.Playing ? "1" : "0");
}

template <class Sink>
void EmitTabset(Sink& sink, const std::vector<Ttab>& tabs, const TResumePoint& resume) {
  sink("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SavedTabset");
  EmitAttribute(sink, "Client", kClient);
  EmitResume(sink, resume);
  if (tabs.empty()) {
    sink("/>\n");
    return;
  }
  sink(">\n");
  for (const Ttab& tab : tabs) {
    sink("  <tab");
    EmitAttribute(sink, "name", tab.Name());
    if (tab.TrackCount() == 0) {
      sink("/>\n");
      continue;
    }
    sink(">\n");
    for (const TrackRef& track : tab.Tracks()) EmitTrack(sink, *track);
    sink("  </tab>\n");
  }
  sink("</SavedTabset>\n");
}

// --- Reading ---

// Optional sign and decimal digits, within the range of a signed 32-bit number.
std::optional<int32_t> ParseWholeNumber(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> ParseSampleNumber(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A value quoted in a message, cut short when long.
std::string Quoted(std::string_view value) {
  constexpr size_t kShown = 40;
  std::string quoted = "\"";
  quoted.append(value.substr(0, kShown));
  quoted.append(value.size() > kShown ? "...\"" : "\"");
  return quoted;
}

// An element's attributes as the readers below ask for them, from the
// document of the full parser or from the scanner. Both look a name up the
// way pugixml does, so even a file that repeats an attribute reads the same
// through either: from the hint (where the last hinted lookup stopped) to the
// last attribute, then from the first up to the hint; without a hint from
// the first. A missing attribute reads as an empty text.
class TDomElement {
 public:
  using THint = pugi::xml_attribute;
  explicit TDomElement(pugi::xml_node node) : node_(node) {}
  THint FirstHint() const { return {}; }
  std::string_view Value(const char* name) const { return node_.attribute(name).value(); }
  std::string_view Value(const char* name, THint& hint) const { return node_.attribute(name, hint).value(); }
  bool EveryAttributeFound() const { return false; }

 private:
  pugi::xml_node node_;
};

class TScannedElement {
 public:
  using THint = size_t;  // the index to go on from; size() stands for none
  explicit TScannedElement(std::span<const TXmlAttribute> attributes) : attributes_(attributes) {}
  THint FirstHint() const { return attributes_.size(); }
  std::string_view Value(const char* name) const {
    THint none = FirstHint();
    return Value(name, none);
  }
  std::string_view Value(const char* name, THint& hint) const {
    for (size_t i = hint; i < attributes_.size(); ++i)
      if (attributes_[i].Name == name) return Found(i, hint);
    for (size_t i = 0; i < hint && i < attributes_.size(); ++i)
      if (attributes_[i].Name == name) return Found(i, hint);
    return {};
  }
  // Every attribute has been the answer to a lookup: asking for any other
  // name would find nothing.
  bool EveryAttributeFound() const {
    return attributes_.size() < 64 && found_ == (uint64_t{1} << attributes_.size()) - 1;
  }

 private:
  std::string_view Found(size_t i, THint& hint) const {
    hint = i + 1;
    if (i < 64) found_ |= uint64_t{1} << i;
    return attributes_[i].Value;
  }

  std::span<const TXmlAttribute> attributes_;
  mutable uint64_t found_ = 0;
};

// The resume point of the root; none when any part is missing or malformed.
template <class Element>
TResumePoint ReadResume(const Element& root) {
  const std::optional<int32_t> tab = ParseWholeNumber(root.Value("resumeTab"));
  const std::optional<int32_t> track = ParseWholeNumber(root.Value("resumeTrack"));
  const std::optional<int32_t> position = ParseWholeNumber(root.Value("resumePosition"));
  if (!tab || !track || !position || *tab < 0 || *track < 0 || *position < 0) return {};
  return {*tab, *track, *position, root.Value("resumePlaying") == "1"};
}

// Builds tabs and tracks from elements, counting them for messages.
class TTabsetReader {
 public:
  explicit TTabsetReader(const std::string& path) : path_(path) {}

  template <class Element>
  Ttab BeginTab(const Element& element) {
    ++tabIndex_;
    trackIndex_ = 0;
    Ttab tab;
    tab.SetName(std::string(element.Value("name")));
    return tab;
  }

  // Throws EXmlError when "track" or "playtimeseconds" is no whole number.
  template <class Element>
  TrackRef ReadTrack(const Element& element) {
    ++trackIndex_;
    TrackRef track = NewTrack();
    // The hint makes lookups in the written order cost one step each.
    typename Element::THint hint = element.FirstHint();
    for (const Field& f : kFields) {
      const std::string_view value = element.Value(f.Name, hint);
      switch (f.Kind) {
        case Kind::Flag: track->SetHasTag(value == "1"); break;
        case Kind::Text: ((*track).*f.Set)(std::string(value)); break;
        case Kind::TrackNumber: track->SetTrackNumber(Number(f, value)); break;
        case Kind::Duration: track->SetDuration(Number(f, value)); break;
        case Kind::Path: track->SetFileName(std::string(value)); break;
      }
    }
    // The usual track has the fields and nothing else: no range, no gains.
    if (element.EveryAttributeFound()) return track;
    ReadRange(element, *track);
    ReadGains(element, *track);
    return track;
  }

  // Each child is removed from the document once read: pugixml gives a page
  // of nodes back as soon as it is empty, so the document shrinks while the
  // tracks grow and a large tabset is not held twice.
  Ttab ReadTab(pugi::xml_node node) {
    Ttab tab = BeginTab(TDomElement(node));
    for (pugi::xml_node child = node.first_child(); child;) {
      pugi::xml_node next = child.next_sibling();
      if (child.type() == pugi::node_element) tab.AddTrack(ReadTrack(TDomElement(child)));
      node.remove_child(child);
      child = next;
    }
    return tab;
  }

 private:
  // Older files have none; a value that is not a sensible number is none.
  template <class Element>
  static void ReadGains(const Element& element, Ttrack& track) {
    TReplayGain gain;
    for (const TGainAttribute& a : kGainAttributes) {
      const std::string_view text = element.Value(a.Name);
      const std::optional<float> value = a.Peak ? ParseReplayGainPeak(text) : ParseReplayGainGain(text);
      if (value) gain.*a.Value = *value;
    }
    track.SetGain(gain);
  }

  // A range that is not two sample numbers (start at least 0, end after it
  // or -1) is not one: the row plays the whole file.
  template <class Element>
  static void ReadRange(const Element& element, Ttrack& track) {
    const std::optional<int64_t> start = ParseSampleNumber(element.Value(kStart));
    const std::optional<int64_t> end = ParseSampleNumber(element.Value(kEnd));
    if (!start || !end || *start < 0 || (*end != -1 && *end <= *start)) return;
    track.SetRange(*start, *end);
    track.SetSheetPath(std::string(element.Value(kSheet)));
  }

  int32_t Number(const Field& f, std::string_view value) const {
    std::optional<int32_t> number = ParseWholeNumber(value);
    if (!number)
      ThrowXmlError(path_, "attribute \"" + std::string(f.Name) + "\" of track " + std::to_string(trackIndex_) +
                               " in tab " + std::to_string(tabIndex_) + " is not a whole number: " + Quoted(value));
    return *number;
  }

  const std::string& path_;
  size_t tabIndex_ = 0;
  size_t trackIndex_ = 0;
};

}  // namespace

std::span<const TTabsetField> TabsetTrackFields() { return kFields; }

void Tvrl_tabset_saver::LoadTabs() {
  if (!LoadTabsFast()) LoadTabsFull();
}

// Whatever the scanner cannot take, or takes but finds wanting (another
// client, a value that is no number), the full parser reads again: its
// verdict, error or tabs, is the one that counts.
bool Tvrl_tabset_saver::LoadTabsFast() {
  tabs_.clear();
  foreign_ = false;
  resume_ = {};
  if (!FileExists(tabsetPath_)) return true;
  TXmlScanner scan(tabsetPath_);
  if (scan.Next() != TXmlScanner::Start) return false;
  const TScannedElement root(scan.Attributes());
  if (root.Value("Client") != kClient) return false;
  const TResumePoint resume = ReadResume(root);

  std::vector<Ttab> tabs;
  TTabsetReader reader(tabsetPath_);
  try {
    for (;;) {
      const TXmlScanner::TEvent event = scan.Next();
      if (event == TXmlScanner::Unsupported) return false;
      if (event == TXmlScanner::End && scan.Depth() == 1) break;
      if (event != TXmlScanner::Start) continue;
      if (scan.Depth() == 2)
        tabs.push_back(reader.BeginTab(TScannedElement(scan.Attributes())));
      else if (scan.Depth() == 3)
        tabs.back().AddTrack(reader.ReadTrack(TScannedElement(scan.Attributes())));
    }
  } catch (const EXmlError&) {
    return false;
  }
  if (scan.Next() != TXmlScanner::Done) return false;
  tabs_ = std::move(tabs);
  resume_ = resume;
  return true;
}

void Tvrl_tabset_saver::LoadTabsFull() {
  tabs_.clear();
  foreign_ = false;
  resume_ = {};
  if (!FileExists(tabsetPath_)) return;
  TXmlFile file(tabsetPath_);
  pugi::xml_node root = file.Document().document_element();
  if (std::string_view(root.attribute("Client").value()) != kClient) {
    foreign_ = true;
    return;
  }

  // Tabs are handed out only when the whole file has been read.
  std::vector<Ttab> tabs;
  TTabsetReader reader(tabsetPath_);
  for (pugi::xml_node child : root.children())
    if (child.type() == pugi::node_element) tabs.push_back(reader.ReadTab(child));
  tabs_ = std::move(tabs);
  resume_ = ReadResume(TDomElement(root));
}

void Tvrl_tabset_saver::SaveTabs() const {
  TAtomicFileWriter file(tabsetPath_);
  TFileSink sink(file);
  EmitTabset(sink, tabs_, resume_);
  sink.Flush();
  file.Commit();
}

}  // namespace vrl
