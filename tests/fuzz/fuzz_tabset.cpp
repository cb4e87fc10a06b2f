// libFuzzer target: the tabset reader over arbitrary bytes, and the save-then-
// load round trip: what is saved loads back equal, less the characters XML
// cannot hold. Both the tabs of a file that loads and tabs made of the input's
// bytes (fields with any byte, NUL included) go round. Whatever the one-pass
// reader takes, the full XML parser must read to the same tabs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "playlist_files/vrl_tabset_saver.h"
#include "playlist_files/vrl_xml_file.h"

namespace {

// Saves flush to disk; in memory that costs nothing.
std::string ScratchFolder() {
  struct stat st;
  return ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
}

using Text = std::pair<const std::string& (vrl::Ttrack::*)() const, void (vrl::Ttrack::*)(std::string)>;
const Text kTexts[] = {
    {&vrl::Ttrack::Artist, &vrl::Ttrack::SetArtist},
    {&vrl::Ttrack::Title, &vrl::Ttrack::SetTitle},
    {&vrl::Ttrack::Album, &vrl::Ttrack::SetAlbum},
    {&vrl::Ttrack::Year, &vrl::Ttrack::SetYear},
    {&vrl::Ttrack::Comment, &vrl::Ttrack::SetComment},
    {&vrl::Ttrack::Genre, &vrl::Ttrack::SetGenre},
    {&vrl::Ttrack::Url, &vrl::Ttrack::SetUrl},
    {&vrl::Ttrack::EncodedBy, &vrl::Ttrack::SetEncodedBy},
    {&vrl::Ttrack::Bitrate, &vrl::Ttrack::SetBitrate},
    {&vrl::Ttrack::SampleRate, &vrl::Ttrack::SetSampleRate},
    {&vrl::Ttrack::DurationText, &vrl::Ttrack::SetDurationText},
    {&vrl::Ttrack::Encoder, &vrl::Ttrack::SetEncoder},
    {&vrl::Ttrack::ChannelMode, &vrl::Ttrack::SetChannelMode},
};

vrl::Ttrack Fitted(vrl::Ttrack t) {
  for (const Text& text : kTexts) (t.*text.second)(vrl::XmlFitText((t.*text.first)()));
  t.SetFileName(vrl::XmlFitText(t.FileName()));
  return t;
}

const std::string& TempPath(const char* what) {
  static std::string paths[2];
  std::string& path = paths[what[0] == 'i' ? 0 : 1];
  if (path.empty()) path = ScratchFolder() + "/vrl_fuzz_tabset_" + std::string(what) + "_" + std::to_string(getpid()) + ".xml";
  return path;
}

bool SameTabs(const vrl::Tvrl_tabset_saver& a, const vrl::Tvrl_tabset_saver& b) {
  if (a.TabCount() != b.TabCount() || !(a.Resume() == b.Resume())) return false;
  for (size_t i = 0; i < a.TabCount(); ++i) {
    if (a.Tab(i).Name() != b.Tab(i).Name() || a.Tab(i).TrackCount() != b.Tab(i).TrackCount()) return false;
    for (size_t k = 0; k < a.Tab(i).TrackCount(); ++k)
      if (!(*a.Tab(i).Track(k) == *b.Tab(i).Track(k))) return false;
  }
  return true;
}

// A file the one-pass reader takes is one the parser reads, to the same tabs.
void CompareReaders(const std::string& path) {
  vrl::Tvrl_tabset_saver fast(path);
  if (!fast.LoadTabsFast()) {
    if (fast.TabCount() != 0) std::abort();
    return;
  }
  vrl::Tvrl_tabset_saver full(path);
  full.LoadTabsFull();  // an exception here is a finding: it ends the run
  if (!SameTabs(fast, full)) std::abort();
}

void RoundTrip(const std::vector<vrl::Ttab>& tabs) {
  vrl::Tvrl_tabset_saver saver(TempPath("out"));
  for (const vrl::Ttab& tab : tabs) saver.AddTab(tab);
  saver.SaveTabs();
  vrl::Tvrl_tabset_saver loader(TempPath("out"));
  loader.LoadTabs();  // a saved file that does not load is a finding: the exception ends the run
  if (loader.TabCount() != tabs.size()) std::abort();
  for (size_t i = 0; i < tabs.size(); ++i) {
    const vrl::Ttab& got = loader.Tab(i);
    if (got.Name() != vrl::XmlFitText(tabs[i].Name()) || got.TrackCount() != tabs[i].TrackCount()) std::abort();
    for (size_t k = 0; k < got.TrackCount(); ++k)
      if (!(*got.Track(k) == Fitted(*tabs[i].Track(k)))) std::abort();
  }
}

// Tabs from the bytes: each text is a length byte and that many bytes.
std::vector<vrl::Ttab> TabsOfBytes(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto next = [&]() {
    size_t n = at < size ? data[at++] : 0;
    n = std::min(n, size - at);
    std::string text(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return text;
  };
  std::vector<vrl::Ttab> tabs;
  while (at < size && tabs.size() < 4) {
    vrl::Ttab tab;
    tab.SetName(next());
    for (int k = 0; k < 2 && at < size; ++k) {
      vrl::TrackRef t = vrl::NewTrack();
      for (const Text& text : kTexts) (*t.*text.second)(next());
      t->SetHasTag(at < size && (data[at++] & 1));
      t->SetTrackNumber(at < size ? data[at++] : 0);
      t->SetDuration(at < size ? static_cast<int32_t>(data[at++]) * 1000003 - 7 : -1);
      tab.AddTrack(std::move(t));
    }
    tabs.push_back(std::move(tab));
  }
  return tabs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(TempPath("in").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CompareReaders(TempPath("in"));
  vrl::Tvrl_tabset_saver reader(TempPath("in"));
  std::vector<vrl::Ttab> loaded;
  try {
    reader.LoadTabs();
    for (size_t i = 0; i < reader.TabCount(); ++i) loaded.push_back(reader.Tab(i));
  } catch (const std::runtime_error&) {
    if (reader.TabCount() != 0) std::abort();
  }
  if (!loaded.empty()) RoundTrip(loaded);
  RoundTrip(TabsOfBytes(data, size));
  return 0;
}
