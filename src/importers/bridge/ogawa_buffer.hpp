// The stream buffer the Alembic reader reads an archive through: a read-only view of the caller's
// bytes, so that a file held in memory is never copied to be read.
#pragma once

#include <cstddef>
#include <streambuf>

namespace Tessaria {

// Reads [begin, begin + length); writing is refused. Seeking from the start, the current position
// or the end moves the read position when the target lies within [0, length] and reports it; any
// other target reports −1 and leaves the position where it was.
class OgawaBuffer final : public std::streambuf {
 public:
  OgawaBuffer(const char* begin, std::size_t length);

  OgawaBuffer(const OgawaBuffer&) = delete;
  OgawaBuffer& operator=(const OgawaBuffer&) = delete;

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
  std::streamsize showmanyc() override;

 private:
  pos_type moveTo(off_type base, off_type offset, std::ios_base::openmode which);

  std::size_t length_;
};

}  // namespace Tessaria
