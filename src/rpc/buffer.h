#pragma once

// A byte buffer with three named regions, for the client's request and
// answer bytes:
//
//     | prependable | readable | writable |
//     0          begin        end      size
//
// Bytes are appended at the end of the readable region (or received into
// the writable one and then Written()), read from its front and Retrieve()d;
// a head can be Prepend()ed in front of a body written first.
//
// Thread-safety: none; a buffer belongs to one connection.

#include <cstddef>
#include <string_view>
#include <vector>

namespace orcev::rpc {

class Buffer {
public:
    // `reserve` bytes of prependable room, kept in front of the readable
    // bytes whenever the buffer is empty.
    explicit Buffer(size_t reserve = 0)
        : bytes_(reserve), reserve_(reserve), begin_(reserve), end_(reserve) {}

    size_t ReadableBytes() const { return end_ - begin_; }
    size_t WritableBytes() const { return bytes_.size() - end_; }
    size_t PrependableBytes() const { return begin_; }
    std::string_view Readable() const { return {bytes_.data() + begin_, ReadableBytes()}; }

    // Drops the first n readable bytes. REQUIRES: n <= ReadableBytes().
    void Retrieve(size_t n);
    void RetrieveAll() { begin_ = end_ = reserve_; }

    void Append(std::string_view bytes);
    // REQUIRES: bytes.size() <= PrependableBytes().
    void Prepend(std::string_view bytes);

    // Makes room for at least n more bytes after the readable ones, moving
    // them to the front (after the reserve) before it grows.
    void EnsureWritable(size_t n);
    // The same, growing to exactly n writable bytes: for a caller that
    // chooses how the buffer grows (an answer of a known length).
    void EnsureWritableExact(size_t n);
    char* BeginWrite() { return bytes_.data() + end_; }
    // REQUIRES: n <= WritableBytes(), bytes written at BeginWrite().
    void Written(size_t n) { end_ += n; }

    // Gives back the memory above `keep` bytes when nothing is readable.
    void Shrink(size_t keep);

private:
    // Moves the readable bytes to the front when that leaves n writable.
    bool Compact(size_t n);

    std::vector<char> bytes_;
    size_t reserve_;
    size_t begin_;
    size_t end_;
};

}  // namespace orcev::rpc
