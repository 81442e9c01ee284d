/*
 * Exercises the prefs format in two layers: plain records, which must survive a round trip or be
 * refused whole, and the sealed file that wraps them in a header, a nonce and an authentication
 * tag. The record tests feed hand-built bytes straight to the decoder. The envelope tests call
 * InitSodium before they draw a key or seal, because both lean on libsodium.
 */
#include "platform/storage/prefs_codec.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

using namespace zarnavo::platform;

namespace {

PrefsBytes Bytes(std::initializer_list<int> values)
{
    PrefsBytes out;
    for (const int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

PrefsKey RandomKey()
{
    PrefsKey key{};
    randombytes_buf(key.data(), key.size());
    return key;
}

}  // namespace

TEST(PrefsRecords, RoundTripAnyBytesInKeysAndValues)
{
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    // The NUL key is given an explicit length because a plain literal would stop at the NUL and
    // become the empty key again, and the decoder refuses repeated keys.
    const PrefsEntries entries = {
        {"", "empty key"},          {std::string("\0", 1), ""},        {"Credit", "-9223372036854775808"},
        {"\xff\xfe\n=", everyByte}, {"big", std::string(100000, 'x')},
    };
    PrefsEntries decoded;
    ASSERT_TRUE(DecodePrefsRecords(EncodePrefsRecords(entries), decoded));
    EXPECT_EQ(decoded, entries);

    // Starts non-empty to show that a successful decode replaces the old entries instead of adding
    // to them.
    PrefsEntries none = {{"stale", "value"}};
    ASSERT_TRUE(DecodePrefsRecords(EncodePrefsRecords({}), none));
    EXPECT_TRUE(none.empty());
}

TEST(PrefsRecords, MalformedRecordsAreRejectedAndLeaveTheEntriesAlone)
{
    struct Case {
        const char* name;
        PrefsBytes bytes;
    };
    // Counts and lengths are four bytes, low byte first. In "key runs past the end" the key claims
    // 7 bytes and only 6 follow; in "value runs past the end" the value claims 2 and 1 follows.
    const Case cases[] = {
        {"empty", {}},
        {"short count", Bytes({1, 0, 0})},
        {"count without records", Bytes({1, 0, 0, 0})},
        {"huge count", Bytes({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"key runs past the end", Bytes({1, 0, 0, 0, 7, 0, 0, 0, 'a', 'b', 0, 0, 0, 0})},
        {"huge key length", Bytes({1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0})},
        {"value length cut short", Bytes({1, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0})},
        {"value runs past the end", Bytes({1, 0, 0, 0, 1, 0, 0, 0, 'a', 2, 0, 0, 0, 'b'})},
        {"trailing byte", Bytes({1, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b', 0})},
        {"repeated key", Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        PrefsEntries entries = {{"kept", "yes"}};
        EXPECT_FALSE(DecodePrefsRecords(c.bytes, entries)) << c.name;
        EXPECT_EQ(entries, (PrefsEntries{{"kept", "yes"}})) << c.name;
    }
}

TEST(PrefsFileEnvelope, OpensWithItsKeyOnlyAndUsesAFreshNonceEachTime)
{
    ASSERT_TRUE(InitSodium());
    const PrefsKey key = RandomKey();
    const PrefsEntries entries = {{"Bet", "3"}, {"Credit", "1000"}};
    const PrefsBytes first = SealPrefsFile(key, entries);
    const PrefsBytes second = SealPrefsFile(key, entries);
    // Key and entries are the same, so only a new nonce can make the two files differ.
    EXPECT_NE(first, second);

    PrefsEntries opened;
    ASSERT_EQ(OpenPrefsFile(key, first, opened), PrefsFileError::None);
    EXPECT_EQ(opened, entries);
    PrefsEntries untouched;
    EXPECT_EQ(OpenPrefsFile(RandomKey(), second, untouched), PrefsFileError::FailedAuthentication);
    EXPECT_TRUE(untouched.empty());
}

TEST(PrefsFileEnvelope, AuthenticRecordsThatDoNotParseAreMalformed)
{
    ASSERT_TRUE(InitSodium());
    const PrefsKey key = RandomKey();
    // A file with a good header and tag around records that claim more entries than they hold.
    PrefsBytes file(PREFS_FILE_MAGIC.begin(), PREFS_FILE_MAGIC.end());
    for (const int b : {1, 0, 0, 0}) file.push_back(static_cast<unsigned char>(b));
    const std::size_t headerSize = file.size();
    const PrefsBytes records = Bytes({9, 0, 0, 0, 0, 0, 0, 0});
    // Layout: header, 24-byte nonce, 8 bytes of ciphertext, 16-byte tag.
    file.resize(headerSize + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + records.size() +
                crypto_aead_xchacha20poly1305_ietf_ABYTES);
    // Taken after the resize, which may move the buffer.
    unsigned char* nonce = file.data() + headerSize;
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long sealedSize = 0;
    // The header goes in as additional data, so the tag covers it although it stays readable. The
    // tag is written straight after the ciphertext.
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &sealedSize,
                                               records.data(), records.size(), file.data(), headerSize, nullptr, nonce,
                                               key.data());
    PrefsEntries entries;
    // Getting this error and not FailedAuthentication shows that the tag was accepted and the
    // record count of 9 was what failed.
    EXPECT_EQ(OpenPrefsFile(key, file, entries), PrefsFileError::MalformedRecords);
}
