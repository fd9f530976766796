/*
 * Checks how a measurement text is split into fields and where the splitting stops. The tests put
 * a FieldReader on a byte source and call next(), which pulls bytes through read() and answers
 * with a field or a closing status. A table of whole inputs runs over a source in memory, while
 * the tests of the limits use sources that make up their bytes and count what they handed out.
 * That count shows that the reader stops soon after a limit, not only that it reports one.
 */
#include "meas_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory_source.h"

namespace tovu {
namespace {

// Every field of `input` as "text" or "<q>text" for quoted ones, then the final status.
std::pair<std::vector<std::string>, FieldStatus> read_all(const std::string& input) {
    testing::MemorySource source(input);
    FieldReader reader(source);
    std::vector<std::string> fields;
    MeasField field;
    // The status that ends the loop is returned with the fields, so an input that fails still
    // shows what was read before: an open quote after `1,` gives the field 1 and Unterminated.
    FieldStatus status;
    while ((status = reader.next(field)) == FieldStatus::Ok) fields.push_back((field.quoted ? "<q>" : "") + field.text);
    return {fields, status};
}

TEST(FieldReader, SeparatorsQuotesAndSpaces) {
    // Lengths sit on both sides of the limits. Blank bytes between two fields are counted
    // together, line ends included: in the row with one byte more, CR and LF add 2 to
    // kMaxBlankBytes - 1 spaces, which makes kMaxBlankBytes + 1.
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> fields;
        FieldStatus end;
    } rows[] = {
        {"typical line", "2,1234567890,1.5,2.25\r\n", {"2", "1234567890", "1.5", "2.25"}, FieldStatus::End},
        {"LF, CR LF and CR end lines alike", "a,b\r\nc\rd\ne", {"a", "b", "c", "d", "e"}, FieldStatus::End},
        {"spaces before and after a field", "  x ,  y  \n", {"x", "y"}, FieldStatus::End},
        {"quoted field keeps its comma", "\"a,b\" , c", {"<q>a,b", "c"}, FieldStatus::End},
        {"quoted field keeps its spaces", "\" a \",b", {"<q> a ", "b"}, FieldStatus::End},
        {"text after the closing quote is dropped", "\"q\"junk,z", {"<q>q", "z"}, FieldStatus::End},
        {"empty fields between commas", "1,,3", {"1", "", "3"}, FieldStatus::End},
        {"blank lines are skipped", "\r\n\n1\r\n\r\n2", {"1", "2"}, FieldStatus::End},
        {"a comma at a line end is one separator", "1,\r\n2", {"1", "2"}, FieldStatus::End},
        {"empty input", "", {}, FieldStatus::End},
        {"quote left open", "1,\"abc", {"1"}, FieldStatus::Unterminated},
        {"field of 4096 bytes", std::string(4096, '7') + ",1", {std::string(4096, '7'), "1"}, FieldStatus::End},
        {"field of 4097 bytes", "1," + std::string(4097, '7'), {"1"}, FieldStatus::TooLong},
        {"quoted field of 4097 bytes", "\"" + std::string(4097, 'q') + "\"", {}, FieldStatus::TooLong},
        {"1 MiB of blank lines and spaces before a field",
         "1," + std::string(kMaxBlankBytes / 2, '\n') + std::string(kMaxBlankBytes / 2, ' ') + "2",
         {"1", "2"},
         FieldStatus::End},
        {"one blank byte more",
         "1,\r\n" + std::string(kMaxBlankBytes - 1, ' ') + "2",
         {"1"},
         FieldStatus::TooMuchBlank},
        {"blank lines to the end count as well", std::string(kMaxBlankBytes + 1, '\n'), {}, FieldStatus::TooMuchBlank},
        {"exactly 1 MiB of blank lines to the end", std::string(kMaxBlankBytes, '\n'), {}, FieldStatus::End},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [fields, end] = read_all(row.input);
        EXPECT_EQ(fields, row.fields);
        EXPECT_EQ(end, row.end);
    }
}

// Hands out a long input in small pieces and remembers how much was asked for.
class CountingSource final : public ByteSource {
public:
    CountingSource(std::string head, std::size_t filler) : head_(std::move(head)), filler_(filler) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        if (fail_) return -1;
        std::size_t n = 0;
        // Serves the head first, then nines up to the total. Once all is handed out, n stays 0,
        // which is distinct from the -1 of a failure.
        while (n < size && given_ < head_.size() + filler_) {
            buffer[n++] = given_ < head_.size() ? head_[given_] : '9';
            ++given_;
        }
        return static_cast<std::ptrdiff_t>(n);
    }
    std::size_t given_ = 0;
    bool fail_ = false;

private:
    std::string head_;
    std::size_t filler_;
};

TEST(FieldReader, ReadsOnlyAsFarAsItNeeds) {
    CountingSource source("2,1234567890,", 50'000'000);
    FieldReader reader(source);
    MeasField field;
    ASSERT_EQ(reader.next(field), FieldStatus::Ok);
    EXPECT_EQ(field.text, "2");
    EXPECT_LE(source.given_, 512u);
    ASSERT_EQ(reader.next(field), FieldStatus::Ok);
    // The third field is 50 million nines with no separator, so only the length limit can end it.
    // The 1024 bytes allowed beyond that limit cover the 13 bytes of the head and some reading
    // ahead.
    EXPECT_EQ(reader.next(field), FieldStatus::TooLong);
    EXPECT_LE(source.given_, kMaxFieldBytes + 1024);
}

TEST(FieldReader, LongRunsOfBlankLinesStopAtTheBound) {
    // 16 MiB of CR LF: the reader gives up once the bound is passed, whatever the file's size.
    struct BlankLines final : ByteSource {
        std::size_t given = 0;
        std::ptrdiff_t read(char* buffer, std::size_t size) override {
            const std::size_t n = std::min(size, 16 * kMaxBlankBytes - given);
            // The choice goes by the position in the whole input, not in the buffer, so CR and LF
            // keep alternating after a read of odd size.
            for (std::size_t i = 0; i < n; ++i) buffer[i] = (given + i) % 2 ? '\n' : '\r';
            given += n;
            return static_cast<std::ptrdiff_t>(n);
        }
    } source;
    FieldReader reader(source);
    MeasField field;
    EXPECT_EQ(reader.next(field), FieldStatus::TooMuchBlank);
    EXPECT_LE(source.given, kMaxBlankBytes + 512);
}

TEST(FieldReader, SourceFailureIsReported) {
    CountingSource source("", 0);
    // With the flag set, read() gives -1 although there is nothing to read, so the reader has to
    // tell a failure from an empty input, which ends with End.
    source.fail_ = true;
    FieldReader reader(source);
    MeasField field;
    EXPECT_EQ(reader.next(field), FieldStatus::ReadError);
}

}  // namespace
}  // namespace tovu
