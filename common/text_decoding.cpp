/*
 * Decodes a file's bytes to UTF-8 a piece at a time, without splitting a character where two
 * pieces meet. decode joins the bytes held from the last piece to the new ones, settles the
 * encoding from the first four bytes, drops the mark and passes the rest to the UTF-8 or UTF-16
 * routine, which holds back a character that the piece cuts. finish must follow the last piece,
 * because held bytes are an error once nothing more can complete them. An error stays set and
 * stops further decoding until resume clears it. DecodedSource and decode_text both run on this
 * decoder.
 */
#include "text_decoding.h"

#include <algorithm>
#include <cstring>

#include "utf8_text.h"

namespace tovu {

namespace {

// Two digits even for a small value (5 gives 0x05); decode_utf16 cuts off the two-character prefix
// to join two bytes into one number.
std::string hex_byte(unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    return std::string("0x") + kHex[byte >> 4] + kHex[byte & 0xF];
}

unsigned char byte_at(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// How many bytes a UTF-8 sequence that starts with `lead` takes (0: no sequence starts so).
std::size_t utf8_lead_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// The order of the tests matters: the UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE,
// so it has to be tried first. This is also why the decoder waits for four bytes.
TextStart text_start(std::string_view first) {
    const auto starts = [&](std::initializer_list<unsigned char> mark) {
        if (first.size() < mark.size()) return false;
        std::size_t i = 0;
        for (const unsigned char b : mark)
            if (byte_at(first, i++) != b) return false;
        return true;
    };
    TextStart start;
    if (starts({0xEF, 0xBB, 0xBF})) {
        start.encoding = TextEncoding::Utf8;
        start.mark_size = 3;
    } else if (starts({0xFF, 0xFE, 0x00, 0x00}) || starts({0x00, 0x00, 0xFE, 0xFF})) {
        start.error = "it starts with a UTF-32 byte-order mark";
    } else if (starts({0xFF, 0xFE})) {
        start.encoding = TextEncoding::Utf16LittleEndian;
        start.mark_size = 2;
    } else if (starts({0xFE, 0xFF})) {
        start.encoding = TextEncoding::Utf16BigEndian;
        start.mark_size = 2;
    } else if (first.size() >= 2 && (first[0] == '\0') != (first[1] == '\0')) {
        // Exactly one of the first two bytes is NUL: the letter A is 41 00 in little endian (byte
        // 2 is named) and 00 41 in big endian (byte 1).
        start.error = std::string("it looks like UTF-16 without a byte-order mark (byte ") +
                      (first[0] == '\0' ? "1" : "2") + " is a NUL)";
    } else {
        start.encoding = TextEncoding::Utf8;
    }
    return start;
}

std::string undecodable_reason(const std::string& found) {
    return found + "; Tovu reads UTF-8, and UTF-16 with its byte-order mark";
}

// A non-empty error_ is what marks the decoder as failed, and decode and finish test it first, so
// `found` must not be empty. Returning false lets callers fail and return in one statement.
bool TextDecoder::fail(std::string found) {
    error_ = std::move(found);
    held_.clear();
    return false;
}

void TextDecoder::resume(std::string_view first_bytes, std::uint64_t offset) {
    held_.clear();
    error_.clear();
    const TextStart start = text_start(first_bytes);
    if (!start.error.empty()) {
        fail(start.error);
        return;
    }
    encoding_ = start.encoding == TextEncoding::Unknown ? TextEncoding::Utf8 : start.encoding;
    offset_ = offset;
    skip_ = 0;
    // Past the mark, `offset` may fall inside a character, whose remaining part the decoding
    // routine drops. An offset inside the mark leaves the rest of the mark to skip. In UTF-16 an
    // odd distance from the mark skips one byte to reach a whole unit: after a 2-byte mark, offset
    // 7 starts decoding at offset 8.
    skip_continuation_ = offset > start.mark_size;
    if (offset < start.mark_size)
        skip_ = static_cast<std::size_t>(start.mark_size - offset);
    else if (encoding_ != TextEncoding::Utf8 && (offset - start.mark_size) % 2 == 1)
        skip_ = 1;
}

bool TextDecoder::decode(std::string_view bytes, std::string& out) {
    if (!error_.empty()) return false;
    std::string joined;
    std::string_view data = bytes;
    if (!held_.empty()) {
        // Moved into a local string because the routines below assign held_ while `data` still
        // views these bytes. offset_ is the file offset of the first byte of `data`, the held ones
        // included.
        joined = std::move(held_);
        joined.append(bytes);
        held_.clear();
        data = joined;
    }
    if (encoding_ == TextEncoding::Unknown) {
        if (data.size() < kTextStartBytes) {
            held_.assign(data);
            return true;
        }
        const TextStart start = text_start(data);
        if (!start.error.empty()) return fail(start.error);
        encoding_ = start.encoding;
        skip_ = start.mark_size;
    }
    // A piece may be shorter than what is to be dropped; the remainder stays in skip_ for the next
    // call.
    const std::size_t skipped = std::min(skip_, data.size());
    data.remove_prefix(skipped);
    offset_ += skipped;
    skip_ -= skipped;
    return encoding_ == TextEncoding::Utf8 ? decode_utf8(data, out) : decode_utf16(data, out);
}

bool TextDecoder::decode_utf8(std::string_view data, std::string& out) {
    std::size_t i = 0;
    if (skip_continuation_) {
        while (i < data.size() && is_continuation(byte_at(data, i))) ++i;
        // A piece of nothing but continuation bytes leaves the flag set, so skipping goes on in
        // the next one.
        skip_continuation_ = i == data.size();
    }
    const std::size_t first = i;
    while (i < data.size()) {
        if (byte_at(data, i) < 0x80) {
            ++i;
            continue;
        }
        if (const std::size_t length = utf8_sequence_length(data, i); length > 0) {
            i += length;
            continue;
        }
        // A character cut by the end of this piece waits for the next one.
        const std::size_t expected = utf8_lead_length(byte_at(data, i));
        // E2 82 at the end of a piece counts as cut, since a third byte may complete it. E2 41
        // fails at once, since 41 cannot continue the sequence.
        bool cut = expected > 1 && i + expected > data.size();
        for (std::size_t k = i + 1; cut && k < data.size(); ++k) cut = is_continuation(byte_at(data, k));
        out.append(data.substr(first, i - first));
        offset_ += i;
        if (cut) {
            held_.assign(data.substr(i));
            return true;
        }
        return fail("byte " + std::to_string(offset_ + 1) + " is " + hex_byte(byte_at(data, i)) +
                    ", which is not UTF-8");
    }
    out.append(data.substr(first));
    offset_ += data.size();
    return true;
}

bool TextDecoder::decode_utf16(std::string_view data, std::string& out) {
    const bool little = encoding_ == TextEncoding::Utf16LittleEndian;
    const auto unit_at = [&](std::size_t i) -> unsigned {
        const unsigned a = byte_at(data, i), b = byte_at(data, i + 1);
        return little ? a | (b << 8) : (a << 8) | b;
    };
    const auto is_high = [](unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto is_low = [](unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    std::size_t i = 0;
    while (i + 1 < data.size()) {
        const unsigned unit = unit_at(i);
        if (skip_continuation_) {  // resumed inside a pair: its second half goes
            skip_continuation_ = false;
            if (is_low(unit)) {
                i += 2;
                continue;
            }
        }
        std::uint32_t cp = unit;
        std::size_t length = 2;
        if (is_high(unit) && i + 3 >= data.size()) break;  // its second half comes with the next piece
        if (is_high(unit) && is_low(unit_at(i + 2))) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i + 2) - 0xDC00);
            length = 4;
        } else if (is_high(unit) || is_low(unit)) {
            offset_ += i;
            return fail("byte " + std::to_string(offset_ + 1) + " holds half a UTF-16 character (" +
                        hex_byte(static_cast<unsigned char>(unit >> 8)) + hex_byte(unit & 0xFF).substr(2) +
                        ") without its other half");
        }
        append_utf8(out, cp);
        i += length;
    }
    // At most three bytes are held: a single odd byte, or a high half with or without the first
    // byte of its partner.
    held_.assign(data.substr(i));
    offset_ += i;
    return true;
}

bool TextDecoder::finish(std::string& out) {
    if (!error_.empty()) return false;
    if (encoding_ == TextEncoding::Unknown) {
        const std::string start = std::move(held_);
        held_.clear();
        const TextStart found = text_start(start);
        if (!found.error.empty()) return fail(found.error);
        // Fewer than four bytes came in all. The encoding is set before decode is called, which
        // would otherwise hold these bytes again.
        encoding_ = found.encoding == TextEncoding::Unknown ? TextEncoding::Utf8 : found.encoding;
        skip_ = found.mark_size;
        if (!decode(start, out)) return false;
    }
    if (held_.empty()) return true;
    // A file of FF FE 41 ends here: the mark is dropped, 41 is half a unit and stays held, and the
    // message names byte 3.
    return fail("it ends inside a " + std::string(encoding_ == TextEncoding::Utf8 ? "UTF-8" : "UTF-16") +
                " character at byte " + std::to_string(offset_ + 1));
}

// Decoded text is handed out before a failure or the end is reported. A piece may decode to
// nothing, such as one that holds part of a character; the loop then reads on, because returning 0
// would tell the caller that the text has ended.
std::ptrdiff_t DecodedSource::read(char* buffer, std::size_t size) {
    for (;;) {
        if (given_ < text_.size()) {
            const std::size_t n = std::min(size, text_.size() - given_);
            std::memcpy(buffer, text_.data() + given_, n);
            given_ += n;
            return static_cast<std::ptrdiff_t>(n);
        }
        if (failed_) return -1;
        if (ended_) return 0;
        text_.clear();
        given_ = 0;
        char raw[512];
        const std::ptrdiff_t n = source_.read(raw, sizeof raw);
        if (n < 0) {
            failed_ = true;
        } else if (n == 0) {
            ended_ = true;
            // The end can still bring an error. failed_ is tested before ended_, so the caller
            // then gets -1 and not 0.
            failed_ = !decoder_.finish(text_);
        } else {
            failed_ = !decoder_.decode(std::string_view(raw, static_cast<std::size_t>(n)), text_);
        }
    }
}

std::string DecodedSource::error() const { return undecodable() ? decoder_.error() : source_.error(); }

DecodedText decode_text(std::string_view bytes) {
    DecodedText out;
    TextDecoder decoder;
    // A failed decode skips finish. Either way, the text decoded before the fault stays in
    // out.text.
    if (!decoder.decode(bytes, out.text) || !decoder.finish(out.text)) out.error = decoder.error();
    return out;
}

}  // namespace tovu
