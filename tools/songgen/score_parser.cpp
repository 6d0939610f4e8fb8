/*
 * Turns a text score into a Song in a single pass over its lines. Each file is first split into
 * numbered word lists; then track blocks go into a table by name, pattern blocks are expanded at
 * once into cells, and other lines set fields of the song. Because expansion happens on the spot,
 * a track must be defined before the pattern that uses it, and so must an instrument whose default
 * volume is scaled. One Parser keeps the song and the tracks across included files, and Finish
 * hands the song over at the end. Helpers that don't know their line throw a bare message, to
 * which a caller adds file and line number.
 */
#include "score_parser.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace q2::songgen {
namespace {

// Cells stay in the order of the text, not sorted by row, and a row may occur more than once. The
// order matters: cells are merged in turn, so the later one wins.
struct Track {
  int rows = kRowsPerPattern;
  std::vector<std::pair<int, Cell>> cells;  // row within the track, cell
};

// Lines returned by ReadLines have at least one word, so words[0] may be read without a check.
struct Line {
  std::string file;
  int number = 0;
  std::vector<std::string> words;
};

[[noreturn]] void Fail(const Line& line, const std::string& message) {
  throw std::runtime_error(line.file + ":" + std::to_string(line.number) + ": " + message);
}

// Splits on blanks; a double-quoted text is one word (without its quotes);
// a word starting with "#" starts a comment (so "C#4" is a note).
std::vector<std::string> SplitWords(const std::string& text) {
  // A "#" or a quote has a special meaning only where a word begins. An empty pair of quotes gives
  // an empty word, which still counts as a value.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '"') {
      // The search jumps straight to the closing quote, so blanks and "#" inside are kept. There
      // is no escape for a quote within the text.
      const size_t end = text.find('"', i + 1);
      if (end == std::string::npos) throw std::runtime_error("unterminated quote");
      words.push_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

std::vector<Line> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path.string() + ": cannot open");
  std::vector<Line> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    // Blank and comment lines are counted here though they are dropped below, so messages give the
    // line number of the text file.
    ++number;
    Line line{path.filename().string(), number, {}};
    try {
      line.words = SplitWords(text);
    } catch (const std::runtime_error& e) {
      Fail(line, e.what());
    }
    if (!line.words.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// Accepts a whole word as a decimal number within low..high, both included; a leading zero does
// not make it octal, so "08" is 8.
int ParseNumber(const Line& line, const std::string& word, int low, int high) {
  size_t used = 0;
  int value = 0;
  try {
    // Throws for an empty word and for a value too large for an int as well, and both are reported
    // as not a number.
    value = std::stoi(word, &used, 10);
  } catch (const std::exception&) {
    Fail(line, "not a number: " + word);
  }
  // stoi stops at the first character it can't use, so "12x" would otherwise pass as 12.
  if (used != word.size()) Fail(line, "not a number: " + word);
  if (value < low || value > high)
    Fail(line, word + " is outside " + std::to_string(low) + ".." + std::to_string(high));
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A note is packed with the octave in the high nibble and the semitone in the low one: "C#4"
// becomes 0x41 and "A-5" becomes 0x59. Octaves run from 0 to 7.
uint8_t ParseNote(const std::string& word) {
  if (word == "...") return kNoNote;
  if (word == "^^^") return kNoteCut;
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                         "F#", "G-", "G#", "A-", "A#", "B-"};
  if (word.size() == 3 && word[2] >= '0' && word[2] <= '7') {
    for (int s = 0; s < 12; ++s) {
      if (word.compare(0, 2, kNames[s]) == 0) return static_cast<uint8_t>((word[2] - '0') << 4 | s);
    }
  }
  throw std::runtime_error("bad note " + word);
}

// Exactly two digits are required, so "7" is refused and "07" gives 7.
uint8_t ParseTwoDigits(const std::string& word, int high, const char* what) {
  if (word.size() != 2 || !std::isdigit(static_cast<unsigned char>(word[0])) ||
      !std::isdigit(static_cast<unsigned char>(word[1])))
    throw std::runtime_error(std::string("bad ") + what + " " + word);
  const int value = (word[0] - '0') * 10 + (word[1] - '0');
  if (value > high) throw std::runtime_error(std::string(what) + " above " + std::to_string(high));
  return static_cast<uint8_t>(value);
}

// "C-4" plus n semitones.
uint8_t Transpose(const Line& line, uint8_t note, int semitones) {
  if (note == kNoNote || note == kNoteCut || semitones == 0) return note;
  // The packed form skips from semitone 11 to the next octave, so the sum is done in plain
  // semitones: B-4 (0x4B) plus 1 is 4 * 12 + 11 + 1 = 60, which packs to 0x50, C-5.
  const int absolute = (note >> 4) * 12 + (note & 0x0F) + semitones;
  if (absolute < 0 || absolute >= 8 * 12) Fail(line, "transposed note out of range");
  return static_cast<uint8_t>((absolute / 12) << 4 | (absolute % 12));
}

class Parser {
 public:
  explicit Parser(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Calls itself through "include": the included file is worked through completely before the next
  // line here, so its tracks and instruments are known from that point on.
  void ParseFile(const std::filesystem::path& path) {
    const std::vector<Line> lines = ReadLines(path);
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& line = lines[i];
      const std::string& key = line.words[0];
      if (key == "track" || key == "pattern") {
        // Blocks don't nest; the first line whose first word is "end" closes the block.
        size_t end = i + 1;
        while (end < lines.size() && lines[end].words[0] != "end") ++end;
        if (end == lines.size()) Fail(line, key + " without end");
        std::vector<Line> body(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               lines.begin() + static_cast<std::ptrdiff_t>(end));
        if (key == "track")
          ParseTrack(line, body);
        else
          ParsePattern(line, body);
        // Leaves i on the "end" line, and the loop's increment steps past it.
        i = end;
      } else {
        ParseSetting(line);
      }
    }
  }

  Song Finish() {
    // The pattern list is as long as the highest number used, so a score with patterns 0 and 2 has
    // a gap at 1 that is reported here. This can only be decided after all files are read.
    for (size_t p = 0; p < song_.patterns.size(); ++p) {
      if (!defined_[p])
        throw std::runtime_error("pattern " + std::to_string(p) + " is not defined");
    }
    // Moves the song out, so this has to be the last call on the parser.
    return std::move(song_);
  }

 private:
  void ParseSetting(const Line& line) {
    const std::string& key = line.words[0];
    const auto args = line.words.size() - 1;
    auto need = [&](size_t n) {
      if (args != n) Fail(line, key + " takes " + std::to_string(n) + " values");
    };
    if (key == "include") {
      need(1);
      // The path is taken from the main song file's directory, even when the include stands in a
      // file from another directory.
      ParseFile(dir_ / line.words[1]);
    } else if (key == "title") {
      need(1);
      // 27 characters leave room for a closing zero in the module's 28-byte field.
      if (line.words[1].size() > 27) Fail(line, "title longer than 27 characters");
      song_.title = line.words[1];
    } else if (key == "speed") {
      need(1);
      song_.speed = static_cast<uint8_t>(ParseNumber(line, line.words[1], 1, 31));
    } else if (key == "release") {
      need(1);
      // The value has to fit the single hex digit of an SCx effect.
      song_.release_tick = static_cast<uint8_t>(ParseNumber(line, line.words[1], 1, 15));
    } else if (key == "tempo") {
      need(1);
      song_.tempo = static_cast<uint8_t>(ParseNumber(line, line.words[1], 33, 255));
    } else if (key == "global") {
      need(1);
      song_.global_volume = static_cast<uint8_t>(ParseNumber(line, line.words[1], 0, 64));
    } else if (key == "master") {
      need(1);
      song_.master_volume = static_cast<uint8_t>(ParseNumber(line, line.words[1], 16, 127));
    } else if (key == "pan") {
      if (args < 1 || args > kMaxChannels) Fail(line, "pan takes 1 to 10 values");
      // A later pan line replaces the earlier one as a whole. The position of a value is its
      // channel number, and their count is the number of channels in use.
      song_.pans.clear();
      for (size_t k = 1; k <= args; ++k)
        song_.pans.push_back(static_cast<uint8_t>(ParseNumber(line, line.words[k], 0, 15)));
    } else if (key == "instrument") {
      // instrument <number> <voice> <default volume> "<name>"
      need(4);
      const int number = ParseNumber(line, line.words[1], 1, 99);
      // Keeps an instrument's number equal to its index plus one, which DefaultVolume relies on.
      if (number != static_cast<int>(song_.instruments.size()) + 1)
        Fail(line, "instruments must be numbered 1, 2, 3 ... in order");
      Instrument instrument;
      instrument.voice = line.words[2];
      instrument.volume = static_cast<uint8_t>(ParseNumber(line, line.words[3], 0, 64));
      instrument.name = line.words[4];
      if (instrument.name.size() > 27) Fail(line, "instrument name longer than 27 characters");
      song_.instruments.push_back(std::move(instrument));
    } else if (key == "order") {
      // Several order lines join into one list. Patterns may be named here before they are
      // defined.
      for (size_t k = 1; k <= args; ++k)
        song_.orders.push_back(static_cast<uint8_t>(ParseNumber(line, line.words[k], 0, 99)));
    } else {
      Fail(line, "unknown setting " + key);
    }
  }

  void ParseTrack(const Line& head, const std::vector<Line>& body) {
    if (head.words.size() != 2 && head.words.size() != 4) Fail(head, "track <name> [rows <n>]");
    Track track;
    if (head.words.size() == 4) {
      if (head.words[2] != "rows") Fail(head, "track <name> [rows <n>]");
      track.rows = ParseNumber(head, head.words[3], 1, kRowsPerPattern);
    }
    for (const Line& line : body) {
      if (line.words.size() != 5) Fail(line, "row needs <row> <note> <ins> <vol> <effect>");
      Cell cell;
      try {
        cell = ParseCell(line.words[1], line.words[2], line.words[3], line.words[4]);
      } catch (const std::runtime_error& e) {
        Fail(line, e.what());
      }
      int first = 0, last = 0, step = 1;
      ParseRowRange(line, line.words[0], track.rows, first, last, step);
      // "0-12/4" puts the same cell on rows 0, 4, 8 and 12; a single row has first equal to last
      // and runs once.
      for (int r = first; r <= last; r += step) track.cells.emplace_back(r, cell);
    }
    // emplace keeps an existing track and reports false, so a name used twice, even in two files,
    // is an error.
    if (!tracks_.emplace(head.words[1], std::move(track)).second)
      Fail(head, "track " + head.words[1] + " defined twice");
  }

  static void ParseRowRange(const Line& line, const std::string& word, int rows, int& first,
                            int& last, int& step) {
    const size_t dash = word.find('-');
    const size_t slash = word.find('/');
    first = ParseNumber(line, word.substr(0, dash), 0, rows - 1);
    last = first;
    step = 1;
    if (dash != std::string::npos) {
      // The value ends at the slash if there is one: in "0-12/4" the dash is at 1 and the slash at
      // 4, so 4 - 1 - 1 = 2 characters are taken. Using first as the lower limit refuses a range
      // that runs backwards.
      last = ParseNumber(
          line, word.substr(dash + 1, slash == std::string::npos ? slash : slash - dash - 1), first,
          rows - 1);
      if (slash != std::string::npos)
        step = ParseNumber(line, word.substr(slash + 1), 1, kRowsPerPattern);
    } else if (slash != std::string::npos) {
      Fail(line, "a step needs a row range");
    }
  }

  void ParsePattern(const Line& head, const std::vector<Line>& body) {
    if (head.words.size() != 3) Fail(head, "pattern <number> \"<name>\"");
    const int number = ParseNumber(head, head.words[1], 0, 99);
    // Patterns may come in any order. Growing the list also creates the patterns in between, and
    // defined_ tells those apart from patterns the score really contains.
    if (static_cast<size_t>(number) >= song_.patterns.size()) {
      song_.patterns.resize(static_cast<size_t>(number) + 1);
      defined_.resize(static_cast<size_t>(number) + 1, false);
    }
    if (defined_[static_cast<size_t>(number)]) Fail(head, "pattern defined twice");
    defined_[static_cast<size_t>(number)] = true;
    Pattern& pattern = song_.patterns[static_cast<size_t>(number)];
    pattern.name = head.words[2];
    for (const Line& line : body) {
      const int channel = ParseNumber(line, line.words[0], 0, kMaxChannels - 1);
      std::vector<std::string> layer;
      // Runs one step past the last word so that the final layer is laid by the same branch as
      // those ended by "+". The size test must come first, as words[k] doesn't exist then. "3 a |
      // b + c" lays "a | b" on channel 3 and then c over it.
      for (size_t k = 1; k <= line.words.size(); ++k) {
        if (k == line.words.size() || line.words[k] == "+") {
          if (layer.empty()) Fail(line, "a channel layer needs a track");
          LayLayer(line, layer, pattern, channel);
          layer.clear();
        } else {
          layer.push_back(line.words[k]);
        }
      }
    }
  }

  // The track pointer leads into tracks_, whose map nodes stay in place when others are added.
  struct TrackRef {
    const Track* track = nullptr;
    int semitones = 0;   // @n
    int shift = 0;       // ~n rows later, wrapping within the pattern
    int percent = 100;   // %n of each cell's volume
    int instrument = 0;  // &n plays the track's notes on instrument n
  };

  TrackRef ParseRef(const Line& line, const std::string& ref) const {
    const size_t mark = ref.find_first_of("@~%&");
    const std::string name = ref.substr(0, mark);
    const auto found = tracks_.find(name);
    if (found == tracks_.end()) Fail(line, "unknown track " + name);
    TrackRef r;
    r.track = &found->second;
    size_t at = mark;
    // Each mark's value reaches to the next mark or the end: "bass@-12%50" gives -12 semitones and
    // then 50 percent. When a modifier is repeated, the last one counts.
    while (at != std::string::npos) {
      const size_t next = ref.find_first_of("@~%&", at + 1);
      const std::string value =
          ref.substr(at + 1, next == std::string::npos ? next : next - at - 1);
      if (ref[at] == '@') r.semitones = ParseNumber(line, value, -48, 48);
      if (ref[at] == '~') r.shift = ParseNumber(line, value, 0, kRowsPerPattern - 1);
      if (ref[at] == '%') r.percent = ParseNumber(line, value, 0, 100);
      if (ref[at] == '&') r.instrument = ParseNumber(line, value, 1, 99);
      at = next;
    }
    return r;
  }

  // A layer is a sequence of tracks ("a | b | c") laid one after another from
  // row 0 and repeated until the pattern is full.
  void LayLayer(const Line& line, const std::vector<std::string>& words, Pattern& pattern,
                int channel) {
    std::vector<TrackRef> sequence;
    int length = 0;
    for (size_t k = 0; k < words.size(); ++k) {
      if (k % 2 == 1) {
        if (words[k] != "|") Fail(line, "tracks in a sequence are joined with |");
        continue;
      }
      sequence.push_back(ParseRef(line, words[k]));
      length += sequence.back().track->rows;
    }
    // An even number of words means the sequence ends with "|".
    if (words.size() % 2 == 0) Fail(line, "a sequence ends with a track");
    // Two tracks of 16 rows make 32 and are laid twice; 48 rows are refused, as 64 % 48 leaves 16.
    // The length can't be zero here, since a track has at least one row.
    if (length > kRowsPerPattern || kRowsPerPattern % length != 0)
      Fail(line, "a sequence's rows must divide 64");
    // The inner loop advances base track by track, and because the length divides 64 it ends
    // exactly at 64.
    for (int base = 0; base < kRowsPerPattern;) {
      for (const TrackRef& ref : sequence) {
        for (const auto& [row, cell] : ref.track->cells) {
          Cell placed = cell;
          placed.note = Transpose(line, cell.note, ref.semitones);
          // Cells that carry only a volume or an effect stay without an instrument.
          if (ref.instrument != 0 && placed.instrument != 0)
            placed.instrument = static_cast<uint8_t>(ref.instrument);
          // A note without a volume would play at its instrument's default and escape the scaling,
          // so that default is written out first. This comes after the instrument change, so "&n"
          // scales the default of instrument n.
          if (ref.percent != 100 && placed.note != kNoNote && placed.note != kNoteCut &&
              placed.volume == kNoVolume) {
            placed.volume = DefaultVolume(line, placed.instrument);
          }
          // Rounds down: volume 48 at 70 percent is 33.6 and becomes 33.
          if (placed.volume != kNoVolume)
            placed.volume = static_cast<uint8_t>(placed.volume * ref.percent / 100);
          // The shift wraps around the whole pattern, not the track: base 48, row 10 and shift 12
          // give 70, which lands on row 6.
          const int at = (base + row + ref.shift) % kRowsPerPattern;
          Merge(placed, pattern.rows[static_cast<size_t>(at)][static_cast<size_t>(channel)]);
        }
        base += ref.track->rows;
      }
    }
  }

  // A later layer overrides only the fields it sets.
  static void Merge(const Cell& from, Cell& to) {
    // An empty field can't erase what a lower layer set, but a note cut is a value of its own and
    // does replace a note.
    if (from.note != kNoNote) to.note = from.note;
    if (from.instrument != 0) to.instrument = from.instrument;
    if (from.volume != kNoVolume) to.volume = from.volume;
    // Letter and parameter move together, so one layer's parameter is not joined to another's
    // effect.
    if (from.effect != kNoEffect) {
      to.effect = from.effect;
      to.param = from.param;
    }
  }

  uint8_t DefaultVolume(const Line& line, uint8_t instrument) const {
    if (instrument == 0 || instrument > song_.instruments.size())
      Fail(line, "volume scaling needs the cell's instrument to be defined first");
    return song_.instruments[instrument - 1u].volume;
  }

  std::filesystem::path dir_;
  Song song_;
  std::vector<bool> defined_;
  std::map<std::string, Track> tracks_;
};

}  // namespace

Cell ParseCell(const std::string& note, const std::string& instrument, const std::string& volume,
               const std::string& effect) {
  Cell cell;
  cell.note = ParseNote(note);
  if (instrument != "..") {
    cell.instrument = ParseTwoDigits(instrument, 99, "instrument");
    // Zero stands for "no instrument" inside a cell, so an explicit 00 would be lost silently.
    if (cell.instrument == 0) throw std::runtime_error("instrument 00; write .. for none");
  }
  if (volume != "..") cell.volume = ParseTwoDigits(volume, 64, "volume");
  if (effect != "...") {
    // The length is tested first, so the three characters exist when they are read. The letter
    // must be a capital, while the hex digits may be in either case.
    if (effect.size() != 3 || effect[0] < 'A' || effect[0] > 'Z' || HexDigit(effect[1]) < 0 ||
        HexDigit(effect[2]) < 0)
      throw std::runtime_error("bad effect " + effect);
    cell.effect = effect[0];
    // "J37" gives the parameter 0x37.
    cell.param = static_cast<uint8_t>(HexDigit(effect[1]) << 4 | HexDigit(effect[2]));
  }
  return cell;
}

Song ParseScore(const std::filesystem::path& song_file) {
  Parser parser(song_file.parent_path());
  parser.ParseFile(song_file);
  return parser.Finish();
}

}  // namespace q2::songgen
