#pragma once
// RGB pictures as the Y'CbCr frames a lossy encoder takes, converted here on
// the frame pipeline's workers rather than by the encoder on one thread.
// Limited ("TV") range, 8 bits: Y' 16..235, Cb and Cr 16..240 around 128.
// Integer arithmetic only, so every build and target gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// The weights of R, G and B in Y' (BT.601 for standard definition, BT.709
// for high definition).
enum class YuvMatrix { kBt601, kBt709 };

// 4:2:0: one Cb and one Cr for every 2 x 2 pixels (even sizes only); 4:4:4:
// one for every pixel.
enum class ChromaLayout { k420, k444 };

struct YuvFormat {
  YuvMatrix matrix = YuvMatrix::kBt709;
  ChromaLayout chroma = ChromaLayout::k420;
};

// Pictures of 720 lines and more are high definition: the matrix players
// assume for them when a file says nothing is BT.709, for smaller ones
// BT.601.
inline constexpr int kHighDefinitionLines = 720;
YuvMatrix MatrixForHeight(int height);

// Bytes of one planar frame: the Y' plane, then Cb, then Cr.
size_t YuvFrameBytes(int width, int height, ChromaLayout chroma);

// rgb: RGB888, row-major, width x height. out is resized to YuvFrameBytes.
void RgbToYuv(const uint8_t* rgb, int width, int height, YuvFormat format,
              std::vector<uint8_t>& out);

}  // namespace host
