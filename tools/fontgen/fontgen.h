#pragma once
// The font generator: reads the glyph description (glyphs.txt), draws every
// glyph's strokes with a round pen, measures each pixel's coverage with 24
// samples (4 across, 6 down) and writes the coverage table as C++ source.
//
// Description format, one statement per line, '#' starts a comment:
//   glyph <number> width <columns> [pen <diameter>]   starts a glyph
//   line x0 y0 x1 y1 [x2 y2 ...]                     a polyline
//   arc cx cy rx ry a0 a1                             an elliptic arc, degrees,
//                                                     0 = right, 90 = down
//   box x0 y0 x1 y1                                   a filled rectangle
// Coordinates are in pixels: x from the glyph's left edge, y from the top of
// row 0; pixel (c, r) spans [c, c + 1) x [r, r + 1), its centre is c + 0.5.
// Header-only so that the font test can regenerate the source in-process.
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "state/font.h"

namespace fontgen {

struct Segment {
  double x0, y0, x1, y1;
};
struct Box {
  double x0, y0, x1, y1;
};

struct Glyph {
  int number = -1;
  int width = 0;
  double pen = 1.0;
  std::vector<Segment> segments;
  std::vector<Box> boxes;
};

constexpr int kSamplesAcross = 4;
constexpr int kSamplesDown = 6;
constexpr int kSamples = kSamplesAcross * kSamplesDown;  // 24 -> 25 levels
constexpr int kArcSteps = 48;                            // segments per full turn

inline double SegmentDistance(const Segment& s, double px, double py) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / length2 : 0.0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

inline bool Inked(const Glyph& glyph, double px, double py) {
  for (const Box& b : glyph.boxes) {
    if (px >= b.x0 && px < b.x1 && py >= b.y0 && py < b.y1) return true;
  }
  for (const Segment& s : glyph.segments) {
    if (SegmentDistance(s, px, py) <= glyph.pen / 2) return true;
  }
  return false;
}

// Coverage floor(k * 255 / 24) of pixel (column, row), k the inked samples.
inline uint8_t Coverage(const Glyph& glyph, int column, int row) {
  int k = 0;
  for (int sy = 0; sy < kSamplesDown; ++sy) {
    for (int sx = 0; sx < kSamplesAcross; ++sx) {
      const double px = column + (sx + 0.5) / kSamplesAcross;
      const double py = row + (sy + 0.5) / kSamplesDown;
      if (Inked(glyph, px, py)) ++k;
    }
  }
  return static_cast<uint8_t>(k * 255 / kSamples);
}

inline void AddArc(Glyph& glyph, double cx, double cy, double rx, double ry, double a0, double a1) {
  const int steps =
      std::max(2, static_cast<int>(std::ceil(std::fabs(a1 - a0) / 360.0 * kArcSteps)));
  double px = 0, py = 0;
  for (int i = 0; i <= steps; ++i) {
    const double a = (a0 + (a1 - a0) * i / steps) * std::numbers::pi / 180.0;
    const double x = cx + rx * std::cos(a), y = cy + ry * std::sin(a);
    if (i > 0) glyph.segments.push_back({px, py, x, y});
    px = x;
    py = y;
  }
}

// Parses the description; on failure returns false with a message naming the line.
inline bool ParseGlyphs(const std::string& text, std::vector<Glyph>& glyphs, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int line_number = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(line_number) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++line_number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    std::vector<double> numbers;
    std::string word;
    if (keyword == "glyph") {
      Glyph glyph;
      std::string width_word;
      if (!(words >> glyph.number >> width_word >> glyph.width) || width_word != "width") {
        return fail("expected 'glyph <number> width <columns>'");
      }
      if (std::string pen_word; words >> pen_word) {
        if (pen_word != "pen" || !(words >> glyph.pen)) return fail("expected 'pen <diameter>'");
      }
      if (glyph.number != static_cast<int>(glyphs.size()))
        return fail("glyphs must come in order 0, 1, 2, ...");
      glyphs.push_back(glyph);
      continue;
    }
    if (glyphs.empty()) return fail("'" + keyword + "' before the first glyph");
    double v;
    while (words >> v) numbers.push_back(v);
    if (!words.eof()) return fail("not a number in '" + keyword + "'");
    Glyph& glyph = glyphs.back();
    if (keyword == "line") {
      if (numbers.size() < 4 || numbers.size() % 2 != 0)
        return fail("line needs two or more x y points");
      for (size_t i = 2; i + 1 < numbers.size(); i += 2) {
        glyph.segments.push_back({numbers[i - 2], numbers[i - 1], numbers[i], numbers[i + 1]});
      }
    } else if (keyword == "arc") {
      if (numbers.size() != 6) return fail("arc needs cx cy rx ry a0 a1");
      AddArc(glyph, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]);
    } else if (keyword == "box") {
      if (numbers.size() != 4) return fail("box needs x0 y0 x1 y1");
      glyph.boxes.push_back({numbers[0], numbers[1], numbers[2], numbers[3]});
    } else {
      return fail("unknown statement '" + keyword + "'");
    }
  }
  if (static_cast<int>(glyphs.size()) != q2::kGlyphCount) {
    error = "expected " + std::to_string(q2::kGlyphCount) + " glyphs, found " +
            std::to_string(glyphs.size());
    return false;
  }
  return true;
}

// Rows a glyph may ink: capitals 1..5 (Q to 7), digits 0..5, comma and
// semicolon to 7; the rest anywhere.
inline void AllowedRows(int g, int& first, int& last) {
  first = 0;
  last = 7;
  if (g >= 1 && g <= 26) {
    first = 1;
    last = g == 17 ? 7 : 5;
  } else if (g >= 27 && g <= 36) {
    last = 5;
  }
}

// Rasterises all glyphs and checks the font's rules: the widths of the
// layout, blank column 0 (except the digit 1, glyph 28) and the row limits.
inline bool Rasterise(const std::vector<Glyph>& glyphs, std::array<uint8_t, q2::kFontBytes>& bitmap,
                      std::string& error) {
  for (int g = 0; g < q2::kGlyphCount; ++g) {
    const Glyph& glyph = glyphs[g];
    if (glyph.width != q2::GlyphWidth[g]) {
      error = "glyph " + std::to_string(g) + ": width " + std::to_string(glyph.width) +
              ", the layout says " + std::to_string(q2::GlyphWidth[g]);
      return false;
    }
    int first_row, last_row;
    AllowedRows(g, first_row, last_row);
    for (int c = 0; c < glyph.width; ++c) {
      for (int r = 0; r < q2::kGlyphRows; ++r) {
        const uint8_t a = Coverage(glyph, c, r);
        bitmap[q2::GlyphOffset[g] + q2::kGlyphRows * c + r] = a;
        if (a == 0) continue;
        if (c == 0 && g != 28) {
          error = "glyph " + std::to_string(g) + ": ink in column 0";
          return false;
        }
        if (r < first_row || r > last_row) {
          error = "glyph " + std::to_string(g) + ": ink in row " + std::to_string(r);
          return false;
        }
      }
    }
  }
  return true;
}

inline std::string GlyphLabel(int g) {
  if (g == 0) return "blank (every other code)";
  std::string label;
  for (int c = 0; c < 128; ++c) {
    if (q2::CharMap[c] == g && !(c >= 'a' && c <= 'z')) label += static_cast<char>(c);
  }
  return label;
}

// The C++ source of the coverage table, one line per glyph column.
inline std::string FontSource(const std::array<uint8_t, q2::kFontBytes>& bitmap) {
  std::ostringstream out;
  out << "// Generated by tools/fontgen from tools/fontgen/glyphs.txt; edit those and regenerate.\n"
         "// clang-format off\n"
         "#include \"state/font.h\"\n\n"
         "namespace q2 {\n\n"
         "// Coverage 0..255, column by column, rows 0..7 top first.\n"
         "const std::array<uint8_t, kFontBytes> kFontCoverage = {\n";
  for (int g = 0; g < q2::kGlyphCount; ++g) {
    out << "    // glyph " << g << ": " << GlyphLabel(g) << "\n";
    for (int c = 0; c < q2::GlyphWidth[g]; ++c) {
      out << "   ";
      for (int r = 0; r < q2::kGlyphRows; ++r)
        out << " " << int{bitmap[q2::GlyphOffset[g] + 8 * c + r]} << ",";
      out << "\n";
    }
  }
  out << "};\n\n}  // namespace q2\n";
  return out.str();
}

// The whole generator: description text in, source text out.
inline bool GenerateFontSource(const std::string& description, std::string& source,
                               std::string& error) {
  std::vector<Glyph> glyphs;
  if (!ParseGlyphs(description, glyphs, error)) return false;
  std::array<uint8_t, q2::kFontBytes> bitmap{};
  if (!Rasterise(glyphs, bitmap, error)) return false;
  source = FontSource(bitmap);
  return true;
}

}  // namespace fontgen
