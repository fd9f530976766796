// Text files that other programs wrote, as the UTF-8 the cores read: Meas.txt and the history
// file. What Windows programs write is read too: a UTF-8 byte-order mark (Notepad, .NET) is
// skipped, and a file that starts with a UTF-16 mark, little or big endian (Windows PowerShell's
// `>` and Out-File), is read as that text. Anything else that cannot be decoded (bytes that are
// not UTF-8, UTF-32, UTF-16 without its mark, half a UTF-16 character) is an error that says what
// was found and where. One decoder does it for every reader, a piece at a time, so that a reader's
// memory does not grow with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_io.h"

namespace tovu {

enum class TextEncoding { Unknown, Utf8, Utf16LittleEndian, Utf16BigEndian };

// The encoding that a file's first bytes (up to 4; fewer when the file is shorter) announce, and
// how many bytes its mark takes; `error` set (encoding Unknown) when they announce one that
// cannot be read.
struct TextStart {
    TextEncoding encoding = TextEncoding::Unknown;
    std::size_t mark_size = 0;
    std::string error;
};
inline constexpr std::size_t kTextStartBytes = 4;
TextStart text_start(std::string_view first_bytes);

// Why a text cannot be decoded, as a message's reason gives it (ends with what Tovu reads).
std::string undecodable_reason(const std::string& found);

class TextDecoder {
public:
    // Decodes the next piece of the file's bytes, from its first byte on, appending UTF-8 to
    // `out`. False once something cannot be decoded: what came before it has been appended, and
    // error() says what was found, with its position counted from 1 at the file's first byte.
    bool decode(std::string_view bytes, std::string& out);
    // The file ended: false when it ends inside a character (or too early to tell its encoding
    // and then wrongly), with error() set.
    bool finish(std::string& out);
    // From here on the pieces start at `offset` of a file whose first bytes are `first_bytes`
    // (read separately): the encoding comes from them, and a character cut at `offset` is skipped.
    void resume(std::string_view first_bytes, std::uint64_t offset);

    const std::string& error() const { return error_; }
    TextEncoding encoding() const { return encoding_; }

private:
    bool decode_utf8(std::string_view bytes, std::string& out);
    bool decode_utf16(std::string_view bytes, std::string& out);
    bool fail(std::string found);

    TextEncoding encoding_ = TextEncoding::Unknown;
    std::string held_;                // bytes kept for the next piece: the start, or a character cut in two
    std::uint64_t offset_ = 0;        // the file offset of the next byte after held_
    std::size_t skip_ = 0;            // bytes still to drop: a mark, or a character cut at a resumed offset
    bool skip_continuation_ = false;  // a resumed UTF-8 text: drop continuation bytes at its start
    std::string error_;
};

// A byte source read as decoded text: the bytes of `source` (a whole file from its start) as
// UTF-8. A failure to decode is a read error after the text before it; undecodable() tells it from
// a failure of the source.
class DecodedSource final : public ByteSource {
public:
    explicit DecodedSource(ByteSource& source) : source_(source) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override;
    std::string error() const override;
    bool undecodable() const { return !decoder_.error().empty(); }

private:
    ByteSource& source_;
    TextDecoder decoder_;
    std::string text_;  // decoded, not yet handed out
    std::size_t given_ = 0;
    bool failed_ = false;  // the source or the decoder failed: after text_, -1
    bool ended_ = false;
};

// The whole of `bytes` (a file from its first byte) as UTF-8; `error` set when it cannot be
// decoded (the text before the fault is kept).
struct DecodedText {
    std::string text;
    std::string error;
};
DecodedText decode_text(std::string_view bytes);

}  // namespace tovu
