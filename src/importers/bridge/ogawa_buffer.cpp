#include "importers/bridge/ogawa_buffer.hpp"

namespace Tessaria {

OgawaBuffer::OgawaBuffer(const char* begin, std::size_t length) : length_(length) {
  // The get area is only ever read from: there is no put area, and putting back a character that
  // differs from the one before the position fails instead of writing.
  char* first = const_cast<char*>(begin);
  setg(first, first, first + length);
}

OgawaBuffer::pos_type OgawaBuffer::moveTo(off_type base, off_type offset,
                                          std::ios_base::openmode which) {
  const pos_type failed(off_type(-1));
  // Only the read position exists; a request that does not name it moves nothing.
  if ((which & std::ios_base::in) == 0) return failed;
  const auto length = static_cast<off_type>(length_);
  // base lies within [0, length], so neither comparison can overflow.
  if (offset < -base || offset > length - base) return failed;
  const off_type target = base + offset;
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

OgawaBuffer::pos_type OgawaBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                           std::ios_base::openmode which) {
  off_type base = 0;
  if (direction == std::ios_base::cur) {
    base = gptr() - eback();
  } else if (direction == std::ios_base::end) {
    base = static_cast<off_type>(length_);
  } else if (direction != std::ios_base::beg) {
    return pos_type(off_type(-1));
  }
  return moveTo(base, offset, which);
}

OgawaBuffer::pos_type OgawaBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
  return moveTo(0, off_type(position), which);
}

std::streamsize OgawaBuffer::showmanyc() {
  const std::streamsize left = egptr() - gptr();
  return left > 0 ? left : -1;
}

}  // namespace Tessaria
