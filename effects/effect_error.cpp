/*
 * Builds the error text for effect files. Both the path with its reason and the file name pass
 * through PrintableText before they are joined, and only the path and reason are cut to length.
 */
#include <nimbrel/effects/effect_error.h>

#include <cstdio>

namespace nimbrel {

namespace {

// Longer messages are cut: a key or a string of a file can be as long as the file.
constexpr std::size_t kMaxMessageBytes = 400;

// Escaping comes before the cut, so the limit counts the bytes shown.
std::string PathAndReason(const SourcePosition& where, const std::string& reason) {
    std::string message = PrintableText(where.path.empty() ? reason : where.path + ": " + reason);
    if (message.size() > kMaxMessageBytes) {
        // The byte at the cut is the first one dropped. If a three-byte character fills bytes 398
        // to 400, the cut steps back from 400 to 398 and the whole character goes.
        std::size_t cut = kMaxMessageBytes;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xc0) == 0x80) {
            --cut;
        }
        message.resize(cut);
        message += "...";
    }
    return message;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xc2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            printable += escape;
        } else if (c1) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned char>(text[i + 1]));
            printable += escape;
            // The second byte is already in the escape.
            ++i;
        } else {
            printable += text[i];
        }
    }
    return printable;
}

EffectError::EffectError(const std::string& file, const SourcePosition& where,
                         const std::string& reason)
    : std::runtime_error(PrintableText(file) + ":" + std::to_string(where.line) + ":" +
                         std::to_string(where.column) + ": " + PathAndReason(where, reason)),
      file(file),
      where(where),
      message(PathAndReason(where, reason)) {}

}  // namespace nimbrel
