// The preference file's decoder: the records inside the envelope, and the envelope itself.
#include "fuzz_support.h"

#include "platform/storage/prefs_codec.h"

#include <span>

using namespace zarnavo;
using platform::PrefsEntries;

namespace {

const platform::PrefsKey& Key()
{
    static const platform::PrefsKey key = [] {
        platform::PrefsKey k{};
        for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(i * 7 + 1);
        return k;
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    static const bool ready = platform::InitSodium();
    fuzz::Require(ready, "the encryption library starts");

    // Records that decode are encoded again into as many bytes (the same records, in key order), and
    // those decode to the same entries.
    PrefsEntries entries{{"untouched", "by a failed decode"}};
    const PrefsEntries before = entries;
    if (platform::DecodePrefsRecords(bytes, entries)) {
        const platform::PrefsBytes again = platform::EncodePrefsRecords(entries);
        fuzz::Require(again.size() == size, "decoded records encode to as many bytes");
        PrefsEntries reread;
        fuzz::Require(platform::DecodePrefsRecords(again, reread) && reread == entries,
                      "encoded records decode to the same entries");
        PrefsEntries opened;
        fuzz::Require(platform::OpenPrefsFile(Key(), platform::SealPrefsFile(Key(), entries), opened) ==
                              platform::PrefsFileError::None &&
                          opened == entries,
                      "sealed entries open to the same entries");
    } else {
        fuzz::Require(entries == before, "a failed decode leaves the entries alone");
    }

    // The whole file, under a key of its own: whatever the bytes, the answer is one of the errors or
    // the entries of a file this key sealed; what a file holds comes back from sealing it again.
    const platform::PrefsKey& key = Key();
    PrefsEntries opened;
    const platform::PrefsFileError error = platform::OpenPrefsFile(key, bytes, opened);
    fuzz::Require(!platform::DescribePrefsFileError(error).empty(), "every outcome has words");
    if (error == platform::PrefsFileError::None) {
        PrefsEntries resealed;
        fuzz::Require(platform::OpenPrefsFile(key, platform::SealPrefsFile(key, opened), resealed) ==
                              platform::PrefsFileError::None &&
                          resealed == opened,
                      "an opened file seals and opens again to the same entries");
    }
    return 0;
}
