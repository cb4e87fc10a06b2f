/*
 * Reads and writes WPL through the wpl:: accessors over a pugixml document. TXmlFile loads and
 * parses the file, and a missing "smil" root becomes an EXmlError naming the root found. Writing
 * builds the document in memory, saves it to a string and hands that to WriteFileAtomic.
 */
#include "playlist_files/vrl_playlist_wpl.h"

#include <sstream>

#include "platform/files/vrl_files.h"
#include "playlist_files/vrl_xml_file.h"
#include "playlist_files/wpl.h"

namespace vrl {

void Tvrl_playlist_wpl::ReadPlaylist(const std::string& path) {
  tracks_.clear();
  TXmlFile file(path);
  pugi::xml_document& doc = file.Document();
  // GetSmil answers nothing when the root element is not "smil"; the error message quotes the name
  // actually found.
  std::optional<wpl::TXMLSmilType> smil = wpl::GetSmil(doc);
  if (!smil)
    ThrowXmlError(path, "the root element is \"" + std::string(doc.document_element().name()) +
                            "\", not \"smil\"");
  for (const wpl::TXMLMediaType& media : smil->Body().Seq().Media())
    tracks_.push_back(TrackForFile(media.Src()));
}

void Tvrl_playlist_wpl::WritePlaylist(const std::string& path) {
  pugi::xml_document doc;
  wpl::TXMLSmilType smil = *wpl::GetSmil(doc);
  // Writes the empty "head" the format description promises.
  smil.SetHeadText("");
  if (!tracks_.empty()) {
    // The first entry brings "body" and "seq" into being; none without tracks.
    wpl::TXMLSeqType seq = smil.EnsureBody().EnsureSeq();
    // XmlFitText drops characters XML cannot hold, so a written path can differ from FileName and
    // may not reopen the same file.
    for (const TrackRef& track : tracks_) seq.Add().SetSrc(XmlFitText(track->FileName()));
  }
  std::ostringstream out;
  doc.save(out);
  // The whole text is made before the file is touched, so WriteFileAtomic replaces the old file in
  // one step.
  WriteFileAtomic(path, out.str());
}

}  // namespace vrl
