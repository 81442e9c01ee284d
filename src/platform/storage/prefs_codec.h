#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

using PrefsEntries = std::map<std::string, std::string, std::less<>>;
using PrefsBytes = std::vector<unsigned char>;

inline constexpr std::size_t PREFS_KEY_SIZE = 32;
using PrefsKey = std::array<unsigned char, PREFS_KEY_SIZE>;

// The first bytes of every preference file; they are authenticated along with the contents.
inline constexpr std::string_view PREFS_FILE_MAGIC = "ZRNVPREF";
inline constexpr std::uint32_t PREFS_FILE_VERSION = 1;

// The records inside the encrypted envelope: a 32-bit count, then per entry a 32-bit key length, the
// key bytes, a 32-bit value length and the value bytes (little-endian). Any bytes may appear in a key
// or a value. Used by FilePrefs before sealing.
PrefsBytes EncodePrefsRecords(const PrefsEntries& entries);

// Reads records written by EncodePrefsRecords into `entries`; false (and `entries` untouched) when a
// length runs past the end, bytes are left over, or a key repeats.
bool DecodePrefsRecords(std::span<const unsigned char> bytes, PrefsEntries& entries);

enum class PrefsFileError {
    None,
    TooShort,
    NotAPrefsFile,
    UnsupportedVersion,
    FailedAuthentication,
    MalformedRecords,
};

// A short phrase for a warning line, e.g. "it failed authentication".
std::string_view DescribePrefsFileError(PrefsFileError error);

// The whole file: magic and version (the header, also the additional authenticated data), a fresh
// random nonce, then the records encrypted with XChaCha20-Poly1305. The library must be initialised
// (InitSodium) first.
PrefsBytes SealPrefsFile(const PrefsKey& key, const PrefsEntries& entries);

// Checks and decrypts a file made by SealPrefsFile; on success fills `entries`.
PrefsFileError OpenPrefsFile(const PrefsKey& key, std::span<const unsigned char> file, PrefsEntries& entries);

// Initialises libsodium once per process; false when it cannot be used.
bool InitSodium();

}  // namespace zarnavo::platform
