#include "near_miss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notes.h"

namespace srtsplit {
namespace {

struct Folder {
  const char* what;
  std::vector<std::string> names;
  std::string advice;
};

const std::string kOnly =
    " is the only .srt file here: copy or rename it to 1.srt";

TEST(NearMiss, NamesTheFileMostLikelyMeant) {
  const Folder folders[] = {
      {"empty", {}, ""},
      {"nothing like it", {"notes.txt", "film.mkv", "srt", "a.srtx"}, ""},
      {"a second .txt hidden by Explorer",
       {"1.srt.txt"},
       "1.srt.txt is here: rename it to 1.srt (Explorer hides its extension "
       ".txt and shows it as 1.srt)"},
      {"a second .srt, before the only .srt file",
       {"film.srt", "1.SRT.srt"},
       "1.SRT.srt is here: rename it to 1.srt (Explorer hides its extension "
       ".srt and shows it as 1.SRT)"},
      {"both hidden extensions: the first by name",
       {"1.srt.txt", "1.srt.srt"},
       "1.srt.srt is here: rename it to 1.srt (Explorer hides its extension "
       ".srt and shows it as 1.srt)"},
      {"case, before the only .srt file",
       {"1.Srt", "film.srt"},
       "1.Srt is here: rename it to 1.srt, all in lower case: this folder "
       "tells case apart"},
      {"one .srt file", {"notes.txt", "Film 2.srt"}, "Film 2.srt" + kOnly},
      {"one .SRT file", {"FILM.SRT"}, "FILM.SRT" + kOnly},
      {"two .srt files: no telling which", {"a.srt", "b.Srt"}, ""},
      {"a broken 1.srt is not a near miss", {"1.srt"}, ""},
      {"a broken 1.srt beside one .srt file",
       {"1.srt", "film.srt"},
       "film.srt" + kOnly},
      {"a line end in a name stays out of the line",
       {"new\nfilm\x7f.srt"},
       "new?film?.srt" + kOnly},
  };
  for (const Folder& folder : folders)
    EXPECT_EQ(near_miss_advice(find_near_miss(folder.names)), folder.advice)
        << folder.what;
}

}  // namespace
}  // namespace srtsplit
