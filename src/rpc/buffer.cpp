/*
 * Consuming bytes only advances an offset into one vector; readable bytes move when Compact or
 * growth makes room, which can invalidate views and pointers taken earlier.
 */
#include "rpc/buffer.h"

#include <algorithm>
#include <cstring>

namespace orcev::rpc {

void Buffer::Retrieve(size_t n) {
    begin_ += n;
    // Nothing is erased, so a view of the retrieved bytes stays readable until the next write.
    if (begin_ == end_)
        RetrieveAll();
}

void Buffer::Append(std::string_view bytes) {
    EnsureWritable(bytes.size());
    std::memcpy(BeginWrite(), bytes.data(), bytes.size());
    Written(bytes.size());
}

void Buffer::Prepend(std::string_view bytes) {
    begin_ -= bytes.size();
    std::memcpy(bytes_.data() + begin_, bytes.data(), bytes.size());
}

void Buffer::EnsureWritable(size_t n) {
    if (WritableBytes() >= n || Compact(n))
        return;
    bytes_.resize(std::max(end_ + n, bytes_.size() * 2));
}

void Buffer::EnsureWritableExact(size_t n) {
    if (WritableBytes() >= n || Compact(n))
        return;
    // resize alone would double the capacity.
    bytes_.reserve(end_ + n);
    bytes_.resize(end_ + n);
}

bool Buffer::Compact(size_t n) {
    // With reserve_ 0, begin_ 6, end_ 10 and size 12, n = 8 just fits: 6 + 2.
    if (begin_ <= reserve_ || begin_ - reserve_ + WritableBytes() < n)
        return false;
    size_t readable = ReadableBytes();
    // The two ranges may overlap, which memcpy does not allow.
    std::memmove(bytes_.data() + reserve_, bytes_.data() + begin_, readable);
    begin_ = reserve_;
    end_ = begin_ + readable;
    return true;
}

void Buffer::Shrink(size_t keep) {
    if (ReadableBytes() == 0 && bytes_.size() > std::max(keep, reserve_)) {
        // A new vector, since resizing down would keep the capacity.
        bytes_ = std::vector<char>(reserve_);
        RetrieveAll();
    }
}

}  // namespace orcev::rpc
