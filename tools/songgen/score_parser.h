#pragma once
// Reads the text score: a song file with the header settings, instruments,
// order list and patterns, and the track files it includes. A track is one
// channel's rows in tracker notation; a pattern puts tracks on channels.
//
//   track <name> [rows <n>]        n divides 64; the track repeats to fill 64 rows
//   <row>[-<last>[/<step>]] <note> <instrument> <volume> <effect>
//   end
//
// Cells: note "C-4", "C#4", "^^^" (cut) or "..."; instrument "01".."99" or "..";
// volume "00".."64" or ".."; effect letter and two hex digits ("J37") or "...".
// Rows are decimal. In a pattern, "<channel> <track>[@<semitones>] [+ ...]"
// lays tracks on a channel, later ones overriding the cells they fill.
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
