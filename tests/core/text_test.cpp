// Text from outside as messages show it (printable_text, StatusText) and as the readers decode it
// (TextDecoder: byte-order marks, UTF-16, what cannot be decoded).
#include "printable_text.h"
#include "status_text.h"
#include "text_decoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "history_file.h"
#include "temp_dir_test.h"

namespace tovu {
namespace {

using namespace std::string_literals;

TEST(PrintableText, WritesOutWhatIsNotPrintableAndKeepsTheRest) {
    const struct {
        const char* name;
        // Literals with a NUL inside need the s suffix, or the string would end at the first NUL.
        // Some are split in two because \x takes every hex digit that follows: "\x9b2J" would read
        // 9b2 as one number.
        std::string text;
        std::string shown;
    } rows[] = {
        {"plain ASCII", "/data/in/Meas.txt", "/data/in/Meas.txt"},
        {"a Windows path keeps its backslashes", "D:\\Lab\\Station1", "D:\\Lab\\Station1"},
        {"letters of other languages", "/mnt/Müller/Données/測定/😀", "/mnt/Müller/Données/測定/😀"},
        {"escape starts a terminal sequence", "red\x1b[31m", "red\\x1b[31m"},
        {"line ends and a tab", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {"bell, backspace and DEL", "\x07\x08\x7f", "\\x07\\x08\\x7f"},
        {"one NUL", "in\0xyz"s, "in\\0xyz"},
        {"a run of NULs once, with its length", "hello" + std::string(250, '\0'), "hello\\0{250}"},
        {"two runs", "a\0\0b\0c"s, "a\\0{2}b\\0c"},
        {"bytes that are not UTF-8", "abc\xff\xfe", "abc\\xff\\xfe"},
        {"a cut character", "x\xe6\xb8", "x\\xe6\\xb8"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"a C1 control",
         "\xc2\x9b"
         "2J",
         "\\u009b2J"},
        {"line separator and right-to-left override", "a\u2028b\u202ec", "a\\u2028b\\u202ec"},
        {"an invisible byte-order mark",
         "\ufeff"
         "2",
         "\\ufeff2"},
        {"text already written out", "a\\x1bb\\0", "a\\x1bb\\0"},
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(printable_text(row.text), row.shown);
        // A second pass must change nothing, so text that goes through twice does not gain
        // backslashes. This holds because escapes are printable ASCII and a backslash is not
        // escaped itself.
        EXPECT_EQ(printable_text(row.shown), row.shown) << "written out twice";
    }
}

TEST(PrintableText, AStatusTextIsOneLineWithItsPathWhereItSays) {
    // All three parts hold something to write out, so a part left raw would show up here as a line
    // break or an escape character.
    const StatusText status = StatusText::of("Value 1 is not a number: \"a\nb\", field 3 of ",
                                             "/data/in\x1b]0;x\x07/Meas.txt", "\r\nfake line");
    EXPECT_EQ(status.text,
              "Value 1 is not a number: \"a\\nb\", field 3 of /data/in\\x1b]0;x\\x07/Meas.txt\\r\\nfake line");
    // The parts are cut from the written-out text. The line break in the lead has grown from one
    // byte to two, so the path's place must be counted after writing out, not from the arguments.
    EXPECT_EQ(status.lead(), "Value 1 is not a number: \"a\\nb\", field 3 of ");
    // This is the path as shown, with its escapes; it no longer names the file on disk.
    EXPECT_EQ(status.path(), "/data/in\\x1b]0;x\\x07/Meas.txt");
    EXPECT_EQ(status.tail(), "\\r\\nfake line");
}

// The whole of `bytes`, given to one decoder a piece of `piece` bytes at a time.
DecodedText decode_in_pieces(const std::string& bytes, std::size_t piece) {
    DecodedText out;
    TextDecoder decoder;
    bool ok = true;
    // Stops at the first piece that fails; what was decoded before it stays in out.text, as the
    // rows with an error expect.
    for (std::size_t at = 0; ok && at < bytes.size(); at += piece)
        ok = decoder.decode(std::string_view(bytes).substr(at, piece), out.text);
    // finish() is called only if each piece decoded, and it reports a character still incomplete
    // at the end. Empty input skips the loop and comes straight here.
    if (!ok || !decoder.finish(out.text)) out.error = decoder.error();
    return out;
}

// `text` (ASCII and BMP characters, and one pair) as UTF-16 in the given byte order.
std::string utf16(const std::u16string& text, bool little) {
    std::string out;
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        // The unit 0xD83D becomes 3D D8 in little endian and D8 3D in big endian.
        out += little ? std::string{low, high} : std::string{high, low};
    }
    return out;
}

TEST(TextDecoding, MarksAndUtf16GiveTheTextAndTheRestSaysWhatItFound) {
    const std::string reading = "2,1234567890,1.5,2.25\r\n";
    const std::u16string wide = u"2,1234567890,1.5,2.25\r\n";
    // The UTF-32 mark FF FE 00 00 begins with the little-endian UTF-16 mark FF FE, so the first
    // two bytes alone cannot settle the encoding.
    const struct {
        const char* name;
        std::string bytes;
        std::string text;   // what comes before an error, or all
        // Byte numbers start at 1 and include the mark: after EF BB BF and the four characters
        // 1,"M the bad 0xe4 is byte 8. For a cut or halved character the number is that of its
        // first byte.
        std::string error;  // empty: decoded whole
    } rows[] = {
        {"UTF-8 without a mark", reading, reading, ""},
        {"a UTF-8 mark is skipped", "\xEF\xBB\xBF" + reading, reading, ""},
        {"only the first mark is skipped",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "1",
         "\ufeff"
         "1",
         ""},
        {"UTF-16 little endian", "\xFF\xFE" + utf16(wide, true), reading, ""},
        {"UTF-16 big endian", "\xFE\xFF" + utf16(wide, false), reading, ""},
        {"UTF-16 with letters and a pair", "\xFF\xFE" + utf16(u"\"Mé測😀\"", true), "\"Mé測😀\"", ""},
        {"an empty file", "", "", ""},
        {"a mark alone", "\xFF\xFE", "", ""},
        {"a file of one character", "7", "7", ""},
        {"a byte that is not UTF-8",
         "2,12\xff"
         "4",
         "2,12", "byte 5 is 0xff, which is not UTF-8"},
        {"Windows-1252 after a UTF-8 mark",
         "\xEF\xBB\xBF"
         "1,\"M\xe4rz\"",
         "1,\"M", "byte 8 is 0xe4, which is not UTF-8"},
        {"a file that ends inside a UTF-8 character", "1,\xe6\xb8", "1,", "it ends inside a UTF-8 character at byte 3"},
        {"UTF-16 without its mark", utf16(wide, true), "",
         "it looks like UTF-16 without a byte-order mark (byte 2 is a NUL)"},
        {"big-endian UTF-16 without its mark", utf16(wide, false), "",
         "it looks like UTF-16 without a byte-order mark (byte 1 is a NUL)"},
        {"UTF-32", "\xFF\xFE\0\0"s + "2\0\0\0"s, "", "it starts with a UTF-32 byte-order mark"},
        {"UTF-16 cut in the middle of a character", "\xFF\xFE" + utf16(u"12", true) + "3", "12",
         "it ends inside a UTF-16 character at byte 7"},
        {"half a UTF-16 pair",
         "\xFF\xFE" + utf16(u"1\xD800"
                            u"2",
                            true),
         "1", "byte 5 holds half a UTF-16 character (0xd800) without its other half"},
        {"the second half alone", "\xFE\xFF" + utf16(u"\xDC00", false), "",
         "byte 3 holds half a UTF-16 character (0xdc00) without its other half"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DecodedText whole = decode_text(row.bytes);
        EXPECT_EQ(whole.text, row.text);
        EXPECT_EQ(whole.error, row.error);
        // A piece at a time, whatever the pieces: the same text and the same error.
        for (const std::size_t piece : {1u, 2u, 3u, 5u}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            // Pieces of 1 cut each mark, character and pair, and odd sizes also fall out of step
            // with the two-byte units. Error positions must count over the whole input: with
            // pieces of 5, byte 8 is the third byte of the second piece.
            const DecodedText pieces = decode_in_pieces(row.bytes, piece);
            EXPECT_EQ(pieces.text, row.text);
            EXPECT_EQ(pieces.error, row.error);
        }
    }
}

TEST(TextDecoding, ResumedInsideAFileItSkipsTheCharacterItCut) {
    // Offsets here: mark 0 to 2, a 3, b 4, 測 5 to 7, c 8, d 9. Offset 6 falls inside 測, so
    // decoding goes on at c.
    const std::string utf8 =
        "\xEF\xBB\xBF"
        "ab測cd";
    // Offsets here: mark 0 and 1, a 2, b 4, the pair 6 to 9, c 10, d 12. Offset 3 moves on to 4;
    // offset 8 is the pair's second half, which is skipped as well.
    const std::string le = "\xFF\xFE" + utf16(u"ab😀cd", true);
    const struct {
        const char* name;
        std::string file;
        std::uint64_t offset;
        std::string text;
    } rows[] = {
        {"UTF-8 at a character", utf8, 4, "b測cd"},   {"UTF-8 inside a character", utf8, 6, "cd"},
        {"UTF-8 inside its mark", utf8, 1, "ab測cd"}, {"UTF-16 at a character", le, 4, "b😀cd"},
        {"UTF-16 at an odd byte", le, 3, "b😀cd"},     {"UTF-16 inside a pair", le, 8, "cd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TextDecoder decoder;
        // The encoding shows only in the mark at the start of the file, so the decoder gets those
        // bytes along with the offset, before it decodes anything.
        decoder.resume(std::string_view(row.file).substr(0, kTextStartBytes), row.offset);
        std::string text;
        // The input begins exactly at the offset, with the rest of a cut character still in it;
        // dropping that is the decoder's work.
        EXPECT_TRUE(decoder.decode(std::string_view(row.file).substr(row.offset), text)) << decoder.error();
        EXPECT_TRUE(decoder.finish(text)) << decoder.error();
        EXPECT_EQ(text, row.text);
    }
}

// The history file is read by the same rules (a spreadsheet may have saved it again); lines are
// appended in UTF-8 only, so a UTF-16 file is read but never appended to.
class HistoryFileText : public testing::TempDirTest {};

TEST_F(HistoryFileText, ReadsMarksAndUtf16AndAppendsOnlyToUtf8) {
    const std::string lines = std::string(kHistoryHeader) + "2026-03-14T10:00:00+00:00,1,5,9,0,0,0\r\n" +
                              "2026-03-14T10:01:00+00:00,2,6,1.5,2.25,0,0\r\n";
    std::string le = "\xFF\xFE";
    // A NUL after each byte makes UTF-16 little endian only while the lines are plain ASCII.
    for (const char c : lines) le += std::string{c, '\0'};
    // Long enough that only its end is read.
    std::string long_le = "\xFF\xFE";
    for (int i = 0; i < 40; ++i)
        for (const char c : std::string("2026-03-14T09:00:00+00:00,1,4,8,0,0,0\r\n")) long_le += std::string{c, '\0'};
    // Leaves out the mark of `le`, which in the middle of the text would be a character. The two
    // lines to be found stay last.
    long_le += le.substr(2);
    const std::string no_utf16 = "it is UTF-16 text; Tovu appends its lines only to a UTF-8 history file";
    const struct {
        const char* name;
        std::string bytes;
        // Reading and appending fail independently: UTF-16 can be read but not appended to, while
        // a bad byte stops the reading and the append still goes through. The byte number in the
        // last row shifts if the header or a line before it changes length.
        std::string read_error;
        std::string append_error;
    } rows[] = {
        {"UTF-8", lines, "", ""},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + lines, "", ""},
        {"UTF-16 little endian", le, "", no_utf16},
        {"UTF-16, only its end read", long_le, "", no_utf16},
        {"a byte that is not UTF-8", lines + "2026-03-14T10:02:00+00:00,1,7,\xB5,0,0,0\r\n",
         "byte 144 is 0xb5, which is not UTF-8; Tovu reads UTF-8, and UTF-16 with its byte-order mark", ""},
    };
    const Reading reading{std::chrono::system_clock::from_time_t(1'773'585'547), {1, 9, {7, 0, 0, 0}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("h.csv", row.bytes);
        // Must come before the append, which would put a third reading at the end and push out the
        // first one expected here.
        const HistoryTail tail = read_history_tail("h.csv", 2);
        EXPECT_EQ(tail.error, row.read_error);
        if (row.read_error.empty()) {
            // ASSERT rather than EXPECT, because the lines below index both readings.
            ASSERT_EQ(tail.readings.size(), 2u);
            EXPECT_EQ(tail.readings[0].record, (MeasRecord{1, 5, {9, 0, 0, 0}}));
            EXPECT_EQ(tail.readings[1].record, (MeasRecord{2, 6, {1.5F, 2.25F, 0, 0}}));
        }
        EXPECT_EQ(append_history("h.csv", reading).error, row.append_error);
        // Compares the whole file: a refused append leaves it byte for byte as it was, and an
        // accepted one adds exactly one line at the end.
        EXPECT_EQ(read_file("h.csv"), row.bytes + (row.append_error.empty() ? format_history_line(reading) : ""));
    }
}

}  // namespace
}  // namespace tovu
