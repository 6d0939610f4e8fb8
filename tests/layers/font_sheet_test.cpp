// The font's contact sheet for the documentation (docs/images): every glyph
// and the presentation's title texts, drawn with DrawText into the
// FrameBuffer, channel values scaled from the drawing range 0..63 to 0..255
// and each pixel enlarged 6 times. Checked like a golden picture; rewrite it
// with Q2_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include "layers/text.h"
#include "layers_fixture.h"
#include "support/golden.h"

namespace q2 {
namespace {

using FontSheetTest = testing::LayersTest;

constexpr int kScale = 6;
constexpr int kSheetRows = 76;

host::Image Enlarged(const host::Image& picture, int rows) {
  host::Image sheet{picture.width * kScale, rows * kScale, 3, {}};
  sheet.pixels.resize(static_cast<size_t>(sheet.width) * sheet.height * 3);
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int v =
            picture.pixels[(static_cast<size_t>(y / kScale) * picture.width + x / kScale) * 3 + c];
        sheet.pixels[(static_cast<size_t>(y) * sheet.width + x) * 3 + c] =
            static_cast<uint8_t>(v * 255 / 63);
      }
    }
  }
  return sheet;
}

TEST_F(FontSheetTest, ContactSheetMatchesTheDocumentedPicture) {
  Intro& in = intro();
  DrawText(in, 2, 2, "A B C D E F G H I J K L M");
  DrawText(in, 2, 12, "N O P Q R S T U V W X Y Z");
  DrawText(in, 2, 22, "0 1 2 3 4 5 6 7 8 9   . , : ; ( )");
  DrawTextCentred(in, 80, 36, "k y v");
  DrawTextCentred(in, 80, 48, "q u e l l o r b i n a d e   2");
  DrawTextCentred(in, 80, 60, "paused");
  DrawText(in, 2, 68, "velvet kettle  12.50");
  EXPECT_TRUE(testing::MatchesGolden(Enlarged(Picture(), kSheetRows),
                                     "../../docs/images/font_contact_sheet.png"));
}

}  // namespace
}  // namespace q2
