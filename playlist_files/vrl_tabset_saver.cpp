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

namespace vrl {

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
// which would hold a second copy of every text. One emitter serves two sinks:
// the first pass counts the bytes, so the output is allocated once.

struct CountSink {
  size_t size = 0;
  void operator()(std::string_view s) { size += s.size(); }
};

struct AppendSink {
  std::string& out;
  void operator()(std::string_view s) { out.append(s); }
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

// The resume point of the root; none when any part is missing or malformed.
TResumePoint ReadResume(pugi::xml_node root) {
  const std::optional<int32_t> tab = ParseWholeNumber(root.attribute("resumeTab").value());
  const std::optional<int32_t> track = ParseWholeNumber(root.attribute("resumeTrack").value());
  const std::optional<int32_t> position = ParseWholeNumber(root.attribute("resumePosition").value());
  if (!tab || !track || !position || *tab < 0 || *track < 0 || *position < 0) return {};
  return {*tab, *track, *position, std::string_view(root.attribute("resumePlaying").value()) == "1"};
}

class TTabsetReader {
 public:
  explicit TTabsetReader(const std::string& path) : path_(path) {}

  // Each child is removed from the document once read: pugixml gives a page
  // of nodes back as soon as it is empty, so the document shrinks while the
  // tracks grow and a large tabset is not held twice.
  Ttab ReadTab(pugi::xml_node node) {
    ++tabIndex_;
    Ttab tab;
    tab.SetName(node.attribute("name").value());
    size_t trackIndex = 0;
    for (pugi::xml_node child = node.first_child(); child;) {
      pugi::xml_node next = child.next_sibling();
      if (child.type() == pugi::node_element) tab.AddTrack(ReadTrack(child, ++trackIndex));
      node.remove_child(child);
      child = next;
    }
    return tab;
  }

 private:
  TrackRef ReadTrack(pugi::xml_node node, size_t trackIndex) {
    TrackRef track = NewTrack();
    // The hint makes lookups in the written order cost one step each.
    pugi::xml_attribute hint;
    for (const Field& f : kFields) {
      const char* value = node.attribute(f.Name, hint).value();
      switch (f.Kind) {
        case Kind::Flag: track->SetHasTag(std::string_view(value) == "1"); break;
        case Kind::Text: ((*track).*f.Set)(value); break;
        case Kind::TrackNumber: track->SetTrackNumber(Number(f, value, trackIndex)); break;
        case Kind::Duration: track->SetDuration(Number(f, value, trackIndex)); break;
        case Kind::Path: track->SetFileName(value); break;
      }
    }
    ReadRange(node, *track);
    ReadGains(node, *track);
    return track;
  }

  // Older files have none; a value that is not a sensible number is none.
  static void ReadGains(pugi::xml_node node, Ttrack& track) {
    TReplayGain gain;
    for (const TGainAttribute& a : kGainAttributes) {
      const pugi::xml_attribute attribute = node.attribute(a.Name);
      if (!attribute) continue;
      const std::string_view text = attribute.value();
      const std::optional<float> value = a.Peak ? ParseReplayGainPeak(text) : ParseReplayGainGain(text);
      if (value) gain.*a.Value = *value;
    }
    track.SetGain(gain);
  }

  // A range that is not two sample numbers (start at least 0, end after it
  // or -1) is not one: the row plays the whole file.
  static void ReadRange(pugi::xml_node node, Ttrack& track) {
    const std::optional<int64_t> start = ParseSampleNumber(node.attribute(kStart).value());
    const std::optional<int64_t> end = ParseSampleNumber(node.attribute(kEnd).value());
    if (!start || !end || *start < 0 || (*end != -1 && *end <= *start)) return;
    track.SetRange(*start, *end);
    track.SetSheetPath(node.attribute(kSheet).value());
  }

  int32_t Number(const Field& f, std::string_view value, size_t trackIndex) const {
    std::optional<int32_t> number = ParseWholeNumber(value);
    if (!number)
      ThrowXmlError(path_, "attribute \"" + std::string(f.Name) + "\" of track " +
                               std::to_string(trackIndex) + " in tab " +
                               std::to_string(tabIndex_) + " is not a whole number: " +
                               Quoted(value));
    return *number;
  }

  const std::string& path_;
  size_t tabIndex_ = 0;
};

}  // namespace

std::span<const TTabsetField> TabsetTrackFields() { return kFields; }

void Tvrl_tabset_saver::LoadTabs() {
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
  resume_ = ReadResume(root);
}

void Tvrl_tabset_saver::SaveTabs() const {
  CountSink count;
  EmitTabset(count, tabs_, resume_);
  std::string text;
  text.reserve(count.size);
  AppendSink append{text};
  EmitTabset(append, tabs_, resume_);
  WriteFileAtomic(tabsetPath_, text);
}

}  // namespace vrl
