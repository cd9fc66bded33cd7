#pragma once

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

namespace kerpow::audio
{

/** Where libsndfile's virtual I/O reads from: the bytes of a file or of a memory block. The
    position may lie past the end (a chunk size larger than the file); reads there give nothing. */
class ByteSource
{
public:
    explicit ByteSource (sf_count_t sizeInBytes) : size (sizeInBytes) {}
    virtual ~ByteSource() = default;

    sf_count_t length() const { return size; }
    sf_count_t tell() const { return position; }

    sf_count_t seek (sf_count_t offset, int whence)
    {
        const auto base = whence == SEEK_CUR ? position : whence == SEEK_END ? size : 0;
        if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base)
            return -1;
        position = base + offset;
        return position;
    }

    sf_count_t read (void* destination, sf_count_t count)
    {
        const auto n = std::clamp<sf_count_t> (count, 0, std::max<sf_count_t> (0, size - position));
        const auto got = n > 0 ? readAt (position, destination, n) : 0;
        for (sf_count_t i = 0; i < (sf_count_t) overlaid.size(); ++i)
            if (overlaidAt >= 0 && overlaidAt + i >= position && overlaidAt + i < position + got)
                static_cast<unsigned char*> (destination)[overlaidAt + i - position] = overlaid[(std::size_t) i];
        position += got;
        return got;
    }

    /** From now on the four bytes at offset read as `bytes`: a header field corrected for the
        decoder without copying the file. */
    void overlay (sf_count_t offset, const std::array<unsigned char, 4>& bytes)
    {
        overlaidAt = offset;
        overlaid = bytes;
    }

protected:
    /** Reads n bytes (all present) at offset; returns how many arrived. */
    virtual sf_count_t readAt (sf_count_t offset, void* destination, sf_count_t n) = 0;

private:
    sf_count_t size;
    sf_count_t position = 0;
    sf_count_t overlaidAt = -1;
    std::array<unsigned char, 4> overlaid {};
};

class MemorySource final : public ByteSource
{
public:
    MemorySource (const void* data, std::size_t sizeInBytes)
        : ByteSource ((sf_count_t) sizeInBytes),
          bytes (static_cast<const unsigned char*> (data))
    {}

private:
    sf_count_t readAt (sf_count_t offset, void* destination, sf_count_t n) override
    {
        std::memcpy (destination, bytes + offset, (std::size_t) n);
        return n;
    }

    const unsigned char* bytes;
};

class FileSource final : public ByteSource
{
public:
    FileSource (std::ifstream&& opened, sf_count_t sizeInBytes) : ByteSource (sizeInBytes), stream (std::move (opened))
    {}

    /** The size of an open stream, or -1. */
    static sf_count_t sizeOf (std::ifstream& stream)
    {
        stream.seekg (0, std::ios::end);
        const auto size = (sf_count_t) stream.tellg();
        stream.seekg (0);
        return stream ? size : -1;
    }

private:
    sf_count_t readAt (sf_count_t offset, void* destination, sf_count_t n) override
    {
        stream.clear();
        stream.seekg ((std::streamoff) offset);
        stream.read (static_cast<char*> (destination), (std::streamsize) n);
        return (sf_count_t) stream.gcount();
    }

    std::ifstream stream;
};

} // namespace kerpow::audio
