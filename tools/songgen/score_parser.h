#pragma once
// Reads the text score: a song file with the header settings, instruments,
// order list and patterns, and the track files it includes. A track is one
// channel's rows in tracker notation; a pattern puts tracks on channels.
//
//   track <name> [rows <n>]        n rows, 64 unless given
//   <row>[-<last>[/<step>]] <note> <instrument> <volume> <effect>
//   end
//
// A word starting with "#" begins a comment.
// Rows listed later in a track merge into earlier ones field by field.
// Cells: note "C-4", "C#4", "^^^" (cut) or "..."; instrument "01".."99" or "..";
// volume "00".."64" or ".."; effect letter and two hex digits ("J37") or "...".
// Rows are decimal. In a pattern, "<channel> <layer> [+ <layer> ...]" lays
// tracks on a channel, later layers overriding the cell fields they set. A
// layer is one track or a sequence "a | b | c" played one after another,
// repeated to fill the 64 rows (its length must divide 64). A track reference may carry modifiers:
// "@n" transposes by n semitones, "~n" moves it n rows later (wrapping),
// "%n" scales its volumes to n percent (a cell without a volume gets n
// percent of its instrument's default), "&n" plays it on instrument n.
#include <filesystem>
#include <string>

#include "song_model.h"

namespace q2::songgen {

// Throws std::runtime_error with "file:line: message" on bad input.
Song ParseScore(const std::filesystem::path& song_file);

// Parses one cell's four fields; throws std::runtime_error on bad input.
Cell ParseCell(const std::string& note, const std::string& instrument, const std::string& volume,
               const std::string& effect);

}  // namespace q2::songgen
