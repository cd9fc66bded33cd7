/*
 * Reads WAV, RF64 and AIFF audio from a file or a memory block into one float vector per channel.
 * Both entry points wrap their bytes in a ByteSource and hand it to readFrom. That function tests
 * the magic bytes, judges HeaderScan's figures and chunk layout, and applies any size overlay
 * before libsndfile opens the same source through virtual I/O. It then checks libsndfile's own
 * format, bounds the frame count by what the bytes can hold, and reads in fixed blocks. Each
 * refusal is a Result with empty contents and one error line; a short or length-less data chunk
 * yields contents plus a warning.
 */
#include "audio/AudioFileReader.h"

#include "audio/AudioFileLimits.h"
#include "audio/ByteSource.h"
#include "audio/HeaderScan.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace kerpow::audio
{

namespace
{
// Frames per sf_readf_float call. The interleaved scratch buffer is this many frames of every
// channel, and since the channel count is checked first it holds at most 4096 × 64 floats.
constexpr int framesPerRead = 4096;

ByteSource& sourceOf (void* user)
{
    return *static_cast<ByteSource*> (user);
}

// Sends libsndfile's length, seek, read and tell calls to the ByteSource passed as user data;
// write reports zero bytes, as the file is opened only for reading.
SF_VIRTUAL_IO virtualIo()
{
    SF_VIRTUAL_IO io {};
    io.get_filelen = [] (void* user) { return sourceOf (user).length(); };
    io.seek = [] (sf_count_t offset, int whence, void* user) { return sourceOf (user).seek (offset, whence); };
    io.read = [] (void* destination, sf_count_t count, void* user) { return sourceOf (user).read (destination, count); };
    io.write = [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [] (void* user) { return sourceOf (user).tell(); };
    return io;
}

// Lets the unique_ptr in readFrom close the SNDFILE on every return path, refusals included.
struct SndfileCloser
{
    void operator() (SNDFILE* file) const { sf_close (file); }
};

/** Bytes one sample takes in the file for the encodings we read; 0 for any other. */
int bytesPerSample (int format)
{
    // Masks off the container bits so only the encoding picks the width; a 24-bit PCM WAV gives 3.
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

bool containerAllowed (int format)
{
    // Checked on the format libsndfile recognised, since the magic test only compares four bytes
    // and accepts any file starting with RIFF, RIFX, RF64 or FORM.
    const auto major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_AIFF;
}

/** Only these containers reach libsndfile's parsers at all; it knows many more formats. */
bool startsLikeOurContainer (ByteSource& source)
{
    std::array<char, 4> magic {};
    const auto n = source.read (magic.data(), (sf_count_t) magic.size());
    // Rewinds whether or not four bytes arrived, so the header scan and libsndfile both start at
    // byte 0; a source under four bytes is refused below.
    source.seek (0, SEEK_SET);
    if (n != (sf_count_t) magic.size())
        return false;
    for (const char* known : { "RIFF", "RIFX", "RF64", "FORM" })
        if (std::memcmp (magic.data(), known, magic.size()) == 0)
            return true;
    return false;
}

/** libsndfile's error text on one line, without its trailing full stop or spaces. */
std::string oneLine (const char* text)
{
    // A null text gives an empty line rather than a crash.
    std::string line (text != nullptr ? text : "");
    std::replace_if (
        line.begin(), line.end(), [] (char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    while (! line.empty() && (line.back() == ' ' || line.back() == '.'))
        line.pop_back();
    return line;
}

AudioFileReader::Result refuse (const std::string& name, const std::string& reason)
{
    return { std::nullopt, "cannot read " + name + ": " + reason };
}

/** The reason a channel count or rate is refused, or nothing when it is within the limits. */
std::optional<std::string> channelFault (long long channels)
{
    // Takes long long so the scan's unsigned 32-bit fields and libsndfile's int are judged alike;
    // 65 channels gives "65 channels; 1 to 64 are read".
    if (channels >= AudioFileLimits::minChannels && channels <= AudioFileLimits::maxChannels)
        return std::nullopt;
    return std::to_string (channels) + " channels; 1 to " + std::to_string (AudioFileLimits::maxChannels) + " are read";
}

std::optional<std::string> rateFault (long long rate)
{
    if (SampleRateRange::contains ((double) rate))
        return std::nullopt;
    return "sample rate " + std::to_string (rate) + " Hz; " + std::to_string ((long long) SampleRateRange::min) + " to "
         + std::to_string ((long long) SampleRateRange::max) + " Hz are read";
}

AudioFileReader::Result readFrom (ByteSource& source, const std::string& name)
{
    if (! startsLikeOurContainer (source))
        return refuse (name, "not an audio file this tool reads (WAV, RF64 or AIFF)");

    // The header's own numbers are judged before the decoder acts on them.
    const auto header = HeaderScan::of (source);
    // A field the scan did not find is skipped here; libsndfile's own value is checked again after
    // opening.
    if (const auto fault = header.channels ? channelFault (*header.channels) : std::nullopt)
        return refuse (name, *fault);
    if (const auto fault = header.sampleRate ? rateFault (*header.sampleRate) : std::nullopt)
        return refuse (name, *fault);

    if (! header.overlongChunk.empty())
        return refuse (name, "its '" + header.overlongChunk + "' chunk declares more bytes than the file holds");
    if (! header.unpaddedChunk.empty())
        return refuse (name, "its '" + header.unpaddedChunk + "' chunk has an odd size and lacks its pad byte");
    if (header.dataBeforeFormat)
        return refuse (name, "its audio data comes before the fmt chunk that describes it");

    // The decoder is shown the size the samples really take.
    if (header.unknownDataSize)
        source.overlay (header.unknownDataSize->offset, header.unknownDataSize->bytes);

    auto io = virtualIo();
    SF_INFO info {};
    const std::unique_ptr<SNDFILE, SndfileCloser> file (sf_open_virtual (&io, SFM_READ, &info, &source));
    // sf_strerror with a null handle reports why the last open failed.
    if (file == nullptr)
        return refuse (name, "not a readable WAV, RF64 or AIFF file (" + oneLine (sf_strerror (nullptr)) + ")");

    if (! containerAllowed (info.format))
        return refuse (name, "not an audio file this tool reads (WAV, RF64 or AIFF)");
    // Checked again because libsndfile's figures can differ from the plain header walk, for AIFF's
    // rate above all, which the scan does not read.
    if (const auto fault = channelFault (info.channels))
        return refuse (name, *fault);
    if (const auto fault = rateFault (info.samplerate))
        return refuse (name, *fault);
    const auto sampleBytes = bytesPerSample (info.format);
    // Refused here also because frameBytes below needs a nonzero width.
    if (sampleBytes == 0)
        return refuse (name, "its sample encoding is not one this tool reads "
                             "(8/16/24/32-bit integer, 32/64-bit float, A-law, mu-law)");

    // The declared length is believed only as far as the file's bytes could hold it.
    const auto frameBytes = (sf_count_t) sampleBytes * info.channels;
    // 16-bit stereo gives frameBytes 4, so a data chunk declaring 1,000,000 bytes means 250,000
    // frames; without a scanned size, libsndfile's count is used, with a negative count taken as
    // 0.
    const auto declaredFrames = header.dataBytes ? (sf_count_t) (*header.dataBytes / (std::uint64_t) frameBytes)
                                                 : std::max<sf_count_t> (0, info.frames);
    // The smallest of the three, so a header claiming more than the file holds cannot size the
    // reservations: 4-byte frames in a 400,044-byte file allow at most 100,011 frames, whatever is
    // declared.
    const auto expectedFrames = std::min (
        { declaredFrames, std::max<sf_count_t> (0, info.frames), source.length() / frameBytes });
    // At 48000 Hz the limit is 1800 × 48000 = 86,400,000 frames.
    const auto maxFrames = (sf_count_t) std::floor (AudioFileLimits::maxSeconds * info.samplerate);
    if (expectedFrames > maxFrames)
    {
        std::ostringstream reason;
        reason << "it is longer than the " << (int) (AudioFileLimits::maxSeconds / 60.0) << " minutes this tool reads ("
               << (long long) (expectedFrames / info.samplerate) << " s)";
        return refuse (name, reason.str());
    }

    AudioFileContents contents;
    contents.sampleRate = info.samplerate;
    // Each channel is reserved to expectedFrames, so push_back in the loop stays within that
    // allocation and never grows past it.
    contents.channels.resize ((std::size_t) info.channels);
    for (auto& channel : contents.channels)
        channel.reserve ((std::size_t) expectedFrames);

    std::vector<float> interleaved ((std::size_t) (framesPerRead * info.channels));
    sf_count_t framesRead = 0;
    // Ends at expectedFrames, at a read of zero or an error, or at a short read.
    while (framesRead < expectedFrames)
    {
        const auto wanted = std::min<sf_count_t> (framesPerRead, expectedFrames - framesRead);
        const auto got = sf_readf_float (file.get(), interleaved.data(), wanted);
        if (got <= 0)
            break;
        // libsndfile interleaves frames, so channel c of frame i is at i × channels + c; in stereo
        // the right sample of frame 3 is at 7.
        for (int c = 0; c < info.channels; ++c)
            for (sf_count_t i = 0; i < got; ++i)
                contents.channels[(std::size_t) c].push_back (interleaved[(std::size_t) (i * info.channels + c)]);
        framesRead += got;
        // A short read means libsndfile has no more to give, so it is not asked again.
        if (got < wanted)
            break;
    }

    if (framesRead == 0)
        return refuse (name, declaredFrames > 0 ? "its audio data is missing or unreadable ("
                                                      + std::to_string (declaredFrames) + " frames declared, none read)"
                                                : "it holds no audio samples");
    // A zero-size chunk always warns, since its length came from the file's end; otherwise only a
    // read short of the declared frames warns.
    if (header.unknownDataSize)
        contents.warning = name + ": the audio data declares no length (a recording not closed?): "
                         + std::to_string (framesRead) + " frames read up to the end of the file; using those";
    else if (framesRead < declaredFrames)
        contents.warning = name + ": the audio data ends early: " + std::to_string (declaredFrames)
                         + " frames declared, " + std::to_string (framesRead) + " read; using those";
    // An empty error marks success.
    return { std::move (contents), {} };
}
} // namespace

AudioFileReader::Result AudioFileReader::readFile (const std::string& path)
{
    // Paths are UTF-8, as everywhere in the program, also where the system's own encoding is not.
    const auto filePath = std::filesystem::u8path (path);
    std::error_code status;
    // The error_code overloads keep a bad path from throwing: a directory gives "not a file", a
    // missing path "no such file".
    if (! std::filesystem::is_regular_file (filePath, status))
        return refuse (path, std::filesystem::exists (filePath, status) ? "not a file" : "no such file");
    std::ifstream stream (filePath, std::ios::binary);
    // The size is -1 when the stream did not open or its size could not be found.
    const auto size = stream ? FileSource::sizeOf (stream) : -1;
    if (size < 0)
        return refuse (path, "the file cannot be opened");
    FileSource source (std::move (stream), size);
    return readFrom (source, path);
}

AudioFileReader::Result AudioFileReader::readMemory (const void* data, std::size_t size, const std::string& name)
{
    // MemorySource keeps a pointer to data, so the block must stay valid while readFrom runs.
    MemorySource source (data, size);
    return readFrom (source, name);
}

} // namespace kerpow::audio
