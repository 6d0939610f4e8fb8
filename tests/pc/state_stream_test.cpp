// The save state's byte streams: fixed little-endian bytes, a reader that
// never reads past its end, and a layout digest that follows the shape of
// what is written, not its values.
#include "pc/state_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace pc {
namespace {

TEST(StateStream, ValuesAreLittleEndianBytesOfTheirWidth) {
  StateWriter w;
  w.Field(uint8_t{0xAB});
  w.Field(uint16_t{0x1234});
  w.Field(int32_t{-2});
  w.Field(uint64_t{0x0102030405060708});
  w.Field(true);
  w.Field(1.0f);
  w.Field(-0.5);
  // An array is written element by element with no length before it, so its size must be known to
  // the reader.
  w.Field(std::array<uint16_t, 2>{0xBEEF, 0x00FF});
  const std::vector<uint8_t> expected = {
      0xAB,                                            // u8
      0x34, 0x12,                                      // u16
      0xFE, 0xFF, 0xFF, 0xFF,                          // i32 -2
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // u64
      0x01,                                            // bool
      0x00, 0x00, 0x80, 0x3F,                          // 1.0f
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0xBF,  // -0.5
      0xEF, 0xBE, 0xFF, 0x00,                          // u16[2]
  };
  EXPECT_EQ(w.Data(), expected);

  StateReader r(w.Data());
  uint8_t a;
  uint16_t b;
  int32_t c;
  uint64_t d;
  bool e;
  float f;
  double g;
  std::array<uint16_t, 2> h;
  r.Field(a);
  r.Field(b);
  r.Field(c);
  r.Field(d);
  r.Field(e);
  r.Field(f);
  r.Field(g);
  r.Field(h);
  // Fails the reader if bytes remain, so the fields read must account for the whole buffer.
  r.ExpectEnd();
  ASSERT_TRUE(r.Ok()) << r.Error();
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, -2);
  EXPECT_EQ(d, 0x0102030405060708u);
  EXPECT_TRUE(e);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(g, -0.5);
  EXPECT_EQ(h, (std::array<uint16_t, 2>{0xBEEF, 0x00FF}));
  // Reader and writer build the same digest from the same sequence of fields, which lets a layout
  // be compared without comparing values.
  EXPECT_EQ(r.Layout(), w.Layout());
}

TEST(StateStream, NaNsKeepTheirBits) {
  const float nan = BitsAs<float>(0x7FC01234u);
  StateWriter w;
  w.Field(nan);
  StateReader r(w.Data());
  float back = 0;
  r.Field(back);
  // A NaN is unequal to itself, so the bits are compared. The payload 0x1234 shows that the value
  // was not replaced by a standard NaN.
  EXPECT_EQ(BitsAs<uint32_t>(back), 0x7FC01234u);
}

TEST(StateStream, ReaderFailsOnceWithTheFirstProblemAndReadsZerosAfter) {
  const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33};
  StateReader r(bytes);
  uint32_t v = 7;
  r.Field(v);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Error(), "the state is truncated");
  // Four bytes are wanted and three are left. The field becomes 0, not the partial value 0x332211.
  EXPECT_EQ(v, 0u);
  uint8_t after = 9;
  r.Field(after);  // a byte is left, but the reader has failed
  EXPECT_EQ(after, 0);
  // A later failure does not replace the first message, which names the real cause.
  r.Tag("XXXX");
  EXPECT_EQ(r.Error(), "the state is truncated");
}

TEST(StateStream, MalformedFieldsAreRefused) {
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // A plain function pointer, so the readers below are lambdas without captures.
    void (*read)(StateReader&);
    const char* error;
  } cases[] = {
      {"a flag of 2",
       {2},
       [](StateReader& r) {
         bool b;
         r.Field(b);
       },
       "the state is damaged (a flag is neither 0 nor 1)"},
      {"another section",
       {'V', 'G', 'A', ' '},
       [](StateReader& r) { r.Tag("PIT "); },
       "the state is damaged (expected its PIT  section)"},
      {"a blob longer than allowed",
       {5, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5},
       [](StateReader& r) {
         std::vector<uint8_t> v;
         // A blob starts with its length in 8 bytes, low byte first. Here it is 5 and the limit is
         // 4, so it is refused although all five bytes are present.
         r.Blob(v, 4);
       },
       "the state is damaged (a block is too long)"},
      {"a blob longer than the bytes",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1},
       [](StateReader& r) {
         std::vector<uint8_t> v;
         // The limit is the largest size_t, so it cannot refuse the length of 2^64 - 1. The length
         // has to be checked against the one byte left.
         r.Blob(v, ~size_t{0});
       },
       "the state is truncated"},
      {"a fixed blob of another length",
       {3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3},
       [](StateReader& r) {
         std::array<uint8_t, 4> a;
         // The target has a fixed size of 4, so a stored length of 3 is an error and not a partial
         // fill.
         r.BlobInto(a);
       },
       "the state is damaged (a block has the wrong length)"},
      {"bytes after the end",
       {1, 2},
       [](StateReader& r) {
         uint8_t b;
         r.Field(b);
         r.ExpectEnd();
       },
       "the state is damaged (bytes left over after its end)"},
  };
  for (const auto& c : cases) {
    StateReader r(c.bytes);
    c.read(r);
    EXPECT_EQ(r.Error(), c.error) << c.name;
  }
}

TEST(StateStream, LayoutFollowsShapesNotValues) {
  // Runs a list of writes on a fresh writer and returns its layout digest, so the variants below
  // differ from the base in one thing at a time.
  const auto layout = [](auto write) {
    StateWriter w;
    write(w);
    return w.Layout();
  };
  const uint64_t base = layout([](StateWriter& w) {
    w.Tag("A ");
    w.Field(uint16_t{1});
    w.Field(0.0f);
    w.Blob(std::vector<uint8_t>(3));
  });
  EXPECT_EQ(base, layout([](StateWriter& w) {
              w.Tag("A ");
              w.Field(uint16_t{999});
              w.Field(5.0f);
              w.Blob(std::vector<uint8_t>(300));  // a blob's length is its content
            }));
  EXPECT_NE(base, layout([](StateWriter& w) {
              w.Tag("A ");
              // Width and bytes are the same as in the base; the signedness alone must change the
              // digest.
              w.Field(int16_t{1});  // signed now
              w.Field(0.0f);
              w.Blob(std::vector<uint8_t>(3));
            }));
  EXPECT_NE(base, layout([](StateWriter& w) {
              w.Tag("A ");
              w.Field(uint16_t{1});
              // Both types take four bytes, so a digest of sizes alone would miss this.
              w.Field(uint32_t{0});  // an integer in the single's place
              w.Blob(std::vector<uint8_t>(3));
            }));
  EXPECT_NE(base, layout([](StateWriter& w) {
              w.Tag("B ");
              w.Field(uint16_t{1});
              w.Field(0.0f);
              w.Blob(std::vector<uint8_t>(3));
            }));
}

void HandlerA(void*, CpuFrame&) {}
void HandlerB(void*, CpuFrame&) {}

TEST(StateStream, VectorsAreNamedByTheirPlaceInTheCatalogue) {
  int object = 0, other = 0;
  VectorCatalog catalog;
  // Places count from 1 in the order of adding, since 0 stands for an empty vector. Changing the
  // order would change what saved numbers mean.
  catalog.Add({&HandlerA, &object});
  catalog.Add({&HandlerB, &object});
  StateWriter w;
  catalog.Save(w, {});
  catalog.Save(w, {&HandlerB, &object});
  // A vector matches by handler and object together. One that is not in the catalogue is saved as
  // 0xFFFF.
  catalog.Save(w, {&HandlerA, &other});  // not known with this object
  EXPECT_EQ(w.Data(), (std::vector<uint8_t>{0, 0, 2, 0, 0xFF, 0xFF}));

  StateReader r(w.Data());
  // Starts out filled, so the first load has to clear it rather than leave it alone.
  InterruptVector v{&HandlerA, &other};
  catalog.Load(r, v);
  EXPECT_EQ(v, InterruptVector{});
  catalog.Load(r, v);
  EXPECT_EQ(v, (InterruptVector{&HandlerB, &object}));
  catalog.Load(r, v);
  EXPECT_EQ(r.Error(), "the state names an interrupt handler this program does not have");
  // The failed load also empties the vector, which held HandlerB from the load before.
  EXPECT_EQ(v, InterruptVector{});
}

TEST(StateStream, DigestCatchesEveryChangeOfOneByte) {
  // 1003 is not a multiple of 8 (125 * 8 + 3), so bytes in an incomplete last word are covered
  // too.
  std::vector<uint8_t> bytes(1003);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  const uint64_t digest = StateDigest(bytes);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Flips the lowest bit, the highest bit and all eight bits of the byte.
    for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
      bytes[i] ^= flip;
      EXPECT_NE(StateDigest(bytes), digest) << "byte " << i;
      // A second XOR with the same mask restores the byte, so the changes do not add up.
      bytes[i] ^= flip;
    }
  }
  // A trailing zero is a change too (the length is digested).
  bytes.push_back(0);
  EXPECT_NE(StateDigest(bytes), digest);
}

}  // namespace
}  // namespace pc
