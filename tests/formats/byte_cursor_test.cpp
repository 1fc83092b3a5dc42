// The ordered little-endian reader and writer: values and signs, the end of
// the bytes, and the reader staying failed once it has gone past it.

#include "formats/byte_cursor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kestrel {
namespace {

// One read of each kind from a fresh reader over bytes.
struct Reads {
    bool ok8, ok16, okS16, ok32, okS32;
    uint8_t u8;
    uint16_t u16;
    int16_t s16;
    uint32_t u32;
    int32_t s32;
};

Reads ReadEachKind(const std::vector<uint8_t>& bytes) {
    Reads r{};
    r.ok8 = LittleEndianReader(bytes).Read(r.u8);
    r.ok16 = LittleEndianReader(bytes).Read(r.u16);
    r.okS16 = LittleEndianReader(bytes).Read(r.s16);
    r.ok32 = LittleEndianReader(bytes).Read(r.u32);
    r.okS32 = LittleEndianReader(bytes).Read(r.s32);
    return r;
}

TEST(ByteCursor, ReadsAreLittleEndianSignedAndStopAtTheEnd) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int fits;  // the widest read that fits: 0, 1, 2 or 4 bytes
        uint8_t u8;
        uint16_t u16;
        int16_t s16;
        uint32_t u32;
        int32_t s32;
    } rows[] = {
        {"empty", {}, 0, 0, 0, 0, 0, 0},
        {"one byte", {0xAB}, 1, 0xAB, 0, 0, 0, 0},
        {"two bytes, top bit clear", {0x34, 0x12}, 2, 0x34, 0x1234, 0x1234, 0, 0},
        {"two bytes, top bit set", {0xFE, 0xFF}, 2, 0xFE, 0xFFFF - 1, -2, 0, 0},
        {"three bytes", {0x00, 0x80, 0x7F}, 2, 0x00, 0x8000, INT16_MIN, 0, 0},
        {"four bytes, positive", {0x78, 0x56, 0x34, 0x12}, 4, 0x78, 0x5678, 0x5678, 0x12345678, 0x12345678},
        {"four bytes, negative", {0x00, 0x00, 0x00, 0x80}, 4, 0x00, 0, 0, 0x80000000u, INT32_MIN},
        {"four bytes, minus one", {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 4, 0xFF, 0xFFFF, -1, 0xFFFFFFFFu, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Reads r = ReadEachKind(row.bytes);
        EXPECT_EQ(r.ok8, row.fits >= 1);
        EXPECT_EQ(r.ok16, row.fits >= 2);
        EXPECT_EQ(r.okS16, row.fits >= 2);
        EXPECT_EQ(r.ok32, row.fits >= 4);
        EXPECT_EQ(r.okS32, row.fits >= 4);
        // A read that does not fit gives 0.
        EXPECT_EQ(r.u8, row.u8);
        EXPECT_EQ(r.u16, row.u16);
        EXPECT_EQ(r.s16, row.s16);
        EXPECT_EQ(r.u32, row.u32);
        EXPECT_EQ(r.s32, row.s32);
    }
}

// In order through six bytes: reads, skips and copies up to the end
// succeed, the first one past it fails, and so does every one after it,
// even one that would fit in what was left.
TEST(ByteCursor, AReadPastTheEndFailsAndTheReaderStaysFailed) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    LittleEndianReader in(bytes);
    uint16_t first = 0;
    EXPECT_TRUE(in.Read(first));
    EXPECT_EQ(first, 0x0201);
    EXPECT_TRUE(in.Skip(1));
    EXPECT_EQ(in.Offset(), 3u);
    EXPECT_EQ(in.Left(), 3u);
    uint32_t tooWide = 7;
    EXPECT_FALSE(in.Read(tooWide));  // 4 bytes asked, 3 left
    EXPECT_EQ(tooWide, 0u);
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(in.Offset(), 3u);
    EXPECT_EQ(in.Left(), 0u);
    uint8_t fits = 9;
    EXPECT_FALSE(in.Read(fits));
    EXPECT_EQ(fits, 0);
    EXPECT_FALSE(in.Skip(0));

    LittleEndianReader exact(bytes);
    std::array<uint8_t, 4> copied{};
    EXPECT_TRUE(exact.SkipTo(2));
    EXPECT_TRUE(exact.Bytes(copied));
    EXPECT_EQ(copied, (std::array<uint8_t, 4>{3, 4, 5, 6}));
    EXPECT_TRUE(exact.Ok());
    EXPECT_EQ(exact.Left(), 0u);
    EXPECT_TRUE(exact.Skip(0));
    EXPECT_FALSE(exact.Bytes(std::span<uint8_t>(copied).first(1)));
    EXPECT_EQ(copied[0], 0);

    LittleEndianReader backwards(bytes);
    EXPECT_TRUE(backwards.Skip(4));
    EXPECT_FALSE(backwards.SkipTo(2));
    EXPECT_FALSE(backwards.Ok());

    LittleEndianReader beyond(bytes);
    EXPECT_FALSE(beyond.SkipTo(7));
    EXPECT_FALSE(beyond.Ok());
}

// What the writer appends, the reader reads back, every width and sign
// with it.
TEST(ByteCursor, WriterAppendsWhatTheReaderReadsBack) {
    std::vector<uint8_t> bytes = {0xEE};  // written before: left alone
    LittleEndianWriter out(bytes);
    out.Write(uint8_t{0x81});
    out.Write(uint16_t{0xBEEF});
    out.Write(int16_t{-300});
    out.Write(uint32_t{0xDEADBEEF});
    out.Write(int32_t{-70000});
    out.Zeros(2);
    const uint8_t tail[] = {7, 8};
    out.Bytes(tail);
    out.ZerosTo(20);
    out.ZerosTo(3);  // behind it already: nothing
    EXPECT_EQ(out.Offset(), 20u);
    ASSERT_EQ(bytes.size(), 21u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xEE, 0x81, 0xEF, 0xBE, 0xD4, 0xFE, 0xEF, 0xBE, 0xAD, 0xDE, 0x90, 0xEE,
                                           0xFE, 0xFF, 0, 0, 7, 8, 0, 0, 0}));

    LittleEndianReader in(std::span<const uint8_t>(bytes).subspan(1));
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    int16_t s16 = 0;
    uint32_t u32 = 0;
    int32_t s32 = 0;
    in.Read(u8);
    in.Read(u16);
    in.Read(s16);
    in.Read(u32);
    in.Read(s32);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(u8, 0x81);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(s16, -300);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(s32, -70000);
    EXPECT_EQ(in.Left(), 7u);
}

}  // namespace
}  // namespace kestrel
