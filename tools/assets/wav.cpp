/*
 * Converts between float samples and the bytes of a RIFF/WAVE file held whole in memory. WriteWav
 * appends a 44-byte header and the samples to one buffer through the Put helpers, then hands it to
 * WriteFileAtomically. ReadWav loads the file, checks the outer header and walks the chunks with
 * the Get helpers until it has a format followed by data. The helpers build and take apart numbers
 * byte by byte, lowest byte first, so the result does not depend on the host's byte order.
 */
#include "assets/wav.h"

#include "assets/atomic_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zarnavo::assets {

namespace {

void PutU32(std::vector<char>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

void PutU16(std::vector<char>& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFFu));
    out.push_back(static_cast<char>((value >> 8) & 0xFFu));
}

void PutTag(std::vector<char>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// Indexes without a bounds check: the caller must know that four bytes follow `at`.
std::uint32_t GetU32(const std::vector<char>& in, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Going through unsigned char prevents sign extension: a signed char holding 0x80 would
        // otherwise widen to 0xFFFFFF80 and set all the higher bits.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    }
    return value;
}

std::uint16_t GetU16(const std::vector<char>& in, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) |
                                      (static_cast<unsigned char>(in[at + 1]) << 8));
}

bool HasTag(const std::vector<char>& in, std::size_t at, const char* tag)
{
    // The length test comes first, so a file too short for the tag gives false instead of a read
    // past the end.
    return at + 4 <= in.size() && std::memcmp(in.data() + at, tag, 4) == 0;
}

}  // namespace

bool WriteWav(const std::filesystem::path& file, std::span<const float> samples, int sampleRate, std::string& error)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<char> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // Counts what follows the first 8 bytes: 100 samples make 200 data bytes, 236 here and a file
    // of 244.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, static_cast<std::uint32_t>(sampleRate));
    PutU32(out, static_cast<std::uint32_t>(sampleRate) * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (const float sample : samples) {
        const double scaled = std::clamp(std::round(static_cast<double>(sample) * 32767.0), -32767.0, 32767.0);
        const auto value = static_cast<std::int16_t>(scaled);
        PutU16(out, static_cast<std::uint16_t>(value));
    }

    return WriteFileAtomically(file, std::string_view(out.data(), out.size()), error);
}

bool ReadWav(const std::filesystem::path& file, WavData& wav, std::string& error)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        error = file.string() + ": cannot read";
        return false;
    }
    const std::vector<char> in((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (!HasTag(in, 0, "RIFF") || !HasTag(in, 8, "WAVE")) {
        error = file.string() + ": not a RIFF/WAVE file";
        return false;
    }
    // The subtraction cannot wrap: finding the tag at offset 8 proved that there are at least 12
    // bytes.
    if (GetU32(in, 4) != in.size() - 8) {
        error = file.string() + ": RIFF size does not match the file";
        return false;
    }
    WavData read;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= in.size();) {
        const std::uint32_t size = GetU32(in, at + 4);
        const std::size_t body = at + 8;
        // Compares with the bytes left instead of adding `size` to `body`, so a huge size cannot
        // overflow the test.
        if (size > in.size() - body) {
            error = file.string() + ": a chunk runs past the end";
            return false;
        }
        if (HasTag(in, at, "fmt ") && size >= 16) {
            if (GetU16(in, body) != 1) {
                error = file.string() + ": not PCM";
                return false;
            }
            read.channels = GetU16(in, body + 2);
            read.sampleRate = static_cast<int>(GetU32(in, body + 4));
            read.bitsPerSample = GetU16(in, body + 14);
            // Frame size and byte rate must follow from the other fields: 16-bit stereo at 44100
            // Hz needs 4 and 176400.
            const bool consistent =
                GetU16(in, body + 12) == read.channels * read.bitsPerSample / 8 &&
                GetU32(in, body + 8) == static_cast<std::uint32_t>(read.sampleRate) * GetU16(in, body + 12);
            if (read.bitsPerSample != 16 || read.channels < 1 || !consistent) {
                error = file.string() + ": not consistent 16-bit PCM";
                return false;
            }
            haveFormat = true;
        } else if (HasTag(in, at, "data")) {
            // The frame size needs the channel count, so the format must come first; testing
            // haveFormat first also avoids a modulo by zero.
            if (!haveFormat || size % (2u * static_cast<unsigned>(read.channels)) != 0) {
                error = file.string() + ": data before the format, or a partial frame";
                return false;
            }
            read.samples.resize(size / 2);
            for (std::size_t i = 0; i < read.samples.size(); ++i) {
                read.samples[i] = static_cast<std::int16_t>(GetU16(in, body + 2 * i));
            }
            // The caller's `wav` changes only here, so a failed read leaves it as it was.
            wav = std::move(read);
            return true;
        }
        // Chunks start at even offsets and the pad byte is not part of the size: a body at 20 of
        // size 5 puts the next chunk at 26.
        at = body + size + (size & 1u);
    }
    error = file.string() + ": no data chunk";
    return false;
}

}  // namespace zarnavo::assets
