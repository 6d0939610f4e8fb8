/*
 * Encodes images to PNG in memory, writes the bytes out, and reads PNG files back into the same
 * Image form. WritePng joins the steps: EncodePng fills a buffer, WriteFileBytes puts it at the
 * output's writing path, and Commit gives it the final name. Encoding before any write means a bad
 * image never reaches the disk. libpng reports errors by jumping back to the setjmp point, so both
 * the encoder and the reader release their structures there.
 */
#include "host/output/png_io.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/output/output_file.h"

namespace host {
namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// What the libpng callbacks share with EncodePng, passed as the io pointer. stopped tells an
// interruption from a real encoder error, as both arrive by the same jump.
struct Encoding {
  std::vector<uint8_t>* out;
  const volatile std::sig_atomic_t* stop;
  bool stopped = false;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
  encoding->out->insert(encoding->out->end(), data, data + length);
}

// After every row: a large still takes seconds to compress.
void CheckStop(png_structp png, png_uint_32, int) {
  auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
  if (encoding->stop && *encoding->stop) {
    encoding->stopped = true;
    // png_error does not return: it jumps to the setjmp branch in EncodePng.
    png_error(png, "interrupted");
  }
}

}  // namespace

bool EncodePng(const Image& image, std::vector<uint8_t>& png_bytes, std::string& error,
               const volatile std::sig_atomic_t* stop) {
  png_bytes.clear();
  // The size must match exactly, because the rows are handed to libpng as bare pointers with no
  // length. A 4 x 2 RGB image needs 4 * 2 * 3 = 24 bytes.
  if (image.width <= 0 || image.height <= 0 || (image.channels != 1 && image.channels != 3) ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels) {
    error = "malformed image";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    error = "out of memory";
    return false;
  }
  Encoding encoding{&png_bytes, stop};
  // setjmp returns 0 at first and nonzero when libpng jumps here on an error. The partial bytes
  // are dropped, so a failed call leaves png_bytes empty.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    png_bytes.clear();
    error = encoding.stopped ? "interrupted" : "encoder failed";
    return false;
  }
  png_set_write_fn(png, &encoding, AppendBytes, nullptr);
  png_set_write_status_fn(png, CheckStop);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               image.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(image.width) * image.channels;
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + stride * y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string& error) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = WriteFailure(errno);
    return false;
  }
  // Cleared so that an old error is not taken for this write's; a short write that sets no errno
  // is reported as EIO.
  errno = 0;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
            std::fflush(file.get()) == 0;
  // Saved now, since the fstat and fclose below may change errno.
  int reason = errno ? errno : EIO;
  struct stat info {};
  // A device (/dev/full) is written as it is and never removed.
  const bool regular = fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode);
  // Closing can bring up a write error of its own, so it counts as part of the write; an earlier
  // failure keeps its reason. release() stops the File from closing the stream a second time.
  if (std::fclose(file.release()) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  if (!ok) {
    error = WriteFailure(reason);
    if (regular) std::remove(path.c_str());
  }
  return ok;
}

// If Create or the write fails, the local output abandons its temporary file at the latest when it
// is destroyed.
bool WritePng(const std::string& path, const Image& image, std::string& error) {
  PendingOutput output(path);
  return output.Create(error) && WritePng(output, image, error);
}

bool WritePng(PendingOutput& output, const Image& image, std::string& error,
              const volatile std::sig_atomic_t* stop) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!EncodePng(image, bytes, reason, stop)) {
    output.Abandon();
    // An interruption is passed on as the bare word, without the path, so a caller can tell it
    // from a failure.
    error = reason == "interrupted" ? reason
                                    : "cannot write " + ShownPath(output.path()) + ": " + reason;
    return false;
  }
  if (!WriteFileBytes(output.writing_path(), bytes, reason)) {
    output.Abandon();
    error = "cannot write " + ShownPath(output.path()) + ": " + reason;
    return false;
  }
  // The last look at the flag before the rename: a stop that came during the write still leaves no
  // final file.
  if (stop && *stop) {
    output.Abandon();
    error = "interrupted";
    return false;
  }
  return output.Commit(error);
}

// On success image holds 8-bit grey or RGB rows without padding. Its size and pixels are set
// before the rows are decoded, so after a failure its content must not be used.
bool ReadPng(const std::string& path, Image& image, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "cannot read " + path + ": out of memory";
    return false;
  }
  // Errors from any libpng call below land here, from a bad signature to a truncated row.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "cannot read " + path + ": not a valid PNG";
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // These requests bring the rows to 8 bits per sample without alpha: 16-bit samples are cut down,
  // palettes become RGB and small grey depths are widened. They take effect in
  // png_read_update_info, so they must come before it.
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_packing(png);
  png_set_expand(png);
  // This is the file's own colour type, read before the update. A palette image is not grey here
  // and gets 3 channels, which fits its expansion to RGB.
  const png_byte color = png_get_color_type(png, info);
  const bool grey = color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA;
  png_read_update_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.channels = grey ? 1 : 3;
  const size_t stride = png_get_rowbytes(png, info);
  // Checks that the conversions gave the expected layout before the buffer is sized by it. An RGB
  // image 640 wide must have rows of 1920 bytes; a fourth channel would make them 2560 and is
  // refused.
  if (stride != static_cast<size_t>(image.width) * image.channels) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "cannot read " + path + ": unsupported PNG layout";
    return false;
  }
  image.pixels.assign(stride * image.height, 0);
  for (int y = 0; y < image.height; ++y)
    png_read_row(png, image.pixels.data() + stride * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace host
