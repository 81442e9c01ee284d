/*
 * Turns preference entries into an encrypted, authenticated file image and back, all in memory.
 * The image is a plain header (magic and version), a random nonce, then the sealed records with
 * their tag. SealPrefsFile encodes the records and encrypts them; OpenPrefsFile checks the header
 * and sizes, authenticates, and only then hands the plaintext to DecodePrefsRecords. Neither calls
 * InitSodium, so a caller has to do that first.
 */
#include "platform/storage/prefs_codec.h"

#include <sodium.h>

#include <cstring>

namespace zarnavo::platform {

namespace {

constexpr std::size_t HEADER_SIZE = PREFS_FILE_MAGIC.size() + 4;
constexpr std::size_t NONCE_SIZE = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t TAG_SIZE = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// The cipher takes the key as a bare pointer without a length, so a size mismatch has to stop the
// build here.
static_assert(PREFS_KEY_SIZE == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

// Least significant byte first whatever the machine, so 258 is stored as 2, 1, 0, 0. GetU32 must
// mirror this order, and leaves checking for four readable bytes to its callers.
void PutU32(PrefsBytes& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

std::uint32_t GetU32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutText(PrefsBytes& out, std::string_view text)
{
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads one length-prefixed text at `pos`, advancing it; false when it does not fit in the bytes left.
bool GetText(std::span<const unsigned char> bytes, std::size_t& pos, std::string& text)
{
    // Lengths are compared with the bytes left, not added to the position, so a huge stored length
    // cannot overflow. The position never passes the end, which keeps this subtraction from
    // wrapping.
    if (bytes.size() - pos < 4) return false;
    const std::uint32_t length = GetU32(bytes.data() + pos);
    pos += 4;
    if (bytes.size() - pos < length) return false;
    text.assign(reinterpret_cast<const char*>(bytes.data() + pos), length);
    pos += length;
    return true;
}

PrefsBytes Header()
{
    PrefsBytes header(PREFS_FILE_MAGIC.begin(), PREFS_FILE_MAGIC.end());
    PutU32(header, PREFS_FILE_VERSION);
    return header;
}

}  // namespace

// A count comes first, then each key and value with its own length. One entry "a" with value "bc"
// takes 4 + 5 + 6 = 15 bytes.
PrefsBytes EncodePrefsRecords(const PrefsEntries& entries)
{
    PrefsBytes out;
    PutU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [key, value] : entries) {
        PutText(out, key);
        PutText(out, value);
    }
    return out;
}

bool DecodePrefsRecords(std::span<const unsigned char> bytes, PrefsEntries& entries)
{
    if (bytes.size() < 4) return false;
    const std::uint32_t count = GetU32(bytes.data());
    // With 20 bytes in all, 16 remain after the count, so a count above 2 is refused before the
    // loop starts.
    std::size_t pos = 4;
    // Every record takes at least its two lengths, so a count beyond that cannot be honest.
    if (count > (bytes.size() - pos) / 8) return false;
    // Records gather here first, so the caller's entries stay untouched when decoding fails.
    PrefsEntries read;
    std::string key;
    std::string value;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!GetText(bytes, pos, key) || !GetText(bytes, pos, value)) return false;
        // A repeated key makes the whole input malformed instead of letting one value win.
        if (!read.emplace(std::move(key), std::move(value)).second) return false;
    }
    // Leftover bytes after the last record are refused too.
    if (pos != bytes.size()) return false;
    entries = std::move(read);
    return true;
}

std::string_view DescribePrefsFileError(PrefsFileError error)
{
    switch (error) {
    case PrefsFileError::None: return "it is intact";
    case PrefsFileError::TooShort: return "it is too short";
    case PrefsFileError::NotAPrefsFile: return "it is not a preference file";
    case PrefsFileError::UnsupportedVersion: return "its format version is not supported";
    case PrefsFileError::FailedAuthentication: return "it failed authentication (altered, or made with another key)";
    case PrefsFileError::MalformedRecords: return "its records are malformed";
    }
    return "it is unreadable";
}

PrefsBytes SealPrefsFile(const PrefsKey& key, const PrefsEntries& entries)
{
    PrefsBytes plain = EncodePrefsRecords(entries);
    PrefsBytes file = Header();
    // Sized in full before the nonce pointer is taken, since a later resize could move the buffer.
    file.resize(HEADER_SIZE + NONCE_SIZE + plain.size() + TAG_SIZE);
    unsigned char* nonce = file.data() + HEADER_SIZE;
    // Each seal needs a fresh nonce: reusing one with the same key would break the encryption.
    // Equal entries therefore give different files.
    randombytes_buf(nonce, NONCE_SIZE);
    unsigned long long sealedSize = 0;
    // The header goes in as additional data: it stays readable but is covered by the tag, so an
    // altered version byte fails authentication.
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + NONCE_SIZE, &sealedSize, plain.data(), plain.size(), file.data(),
                                               HEADER_SIZE, nullptr, nonce, key.data());
    sodium_memzero(plain.data(), plain.size());
    return file;
}

PrefsFileError OpenPrefsFile(const PrefsKey& key, std::span<const unsigned char> file, PrefsEntries& entries)
{
    if (file.size() < HEADER_SIZE) return PrefsFileError::TooShort;
    if (std::memcmp(file.data(), PREFS_FILE_MAGIC.data(), PREFS_FILE_MAGIC.size()) != 0) {
        return PrefsFileError::NotAPrefsFile;
    }
    if (GetU32(file.data() + PREFS_FILE_MAGIC.size()) != PREFS_FILE_VERSION) {
        return PrefsFileError::UnsupportedVersion;
    }
    // Guards the subtractions below, which would wrap on a file too short for its nonce and tag.
    if (file.size() < HEADER_SIZE + NONCE_SIZE + TAG_SIZE) return PrefsFileError::TooShort;
    const unsigned char* nonce = file.data() + HEADER_SIZE;
    const unsigned char* sealed = nonce + NONCE_SIZE;
    const std::size_t sealedSize = file.size() - HEADER_SIZE - NONCE_SIZE;
    PrefsBytes plain(sealedSize - TAG_SIZE);
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plainSize, nullptr, sealed, sealedSize, file.data(),
                                                   HEADER_SIZE, nonce, key.data()) != 0) {
        return PrefsFileError::FailedAuthentication;
    }
    // Authentic bytes can still be badly formed, so the decoder's answer is kept while the
    // plaintext is wiped, then reported.
    const bool decoded = DecodePrefsRecords(std::span(plain.data(), static_cast<std::size_t>(plainSize)), entries);
    sodium_memzero(plain.data(), plain.size());
    return decoded ? PrefsFileError::None : PrefsFileError::MalformedRecords;
}

bool InitSodium()
{
    // The static runs the initialisation once, even with several threads calling. sodium_init
    // returns 1 when already initialised, which counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace zarnavo::platform
