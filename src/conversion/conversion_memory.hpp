// The working memory of the conversions of one application: blocks of 2 MiB, asked for in huge
// pages, from which a conversion's colour lists cut their pages, the assembly takes its occupancy
// bits and matched cells and the block map its table. A fresh page costs the system its clearing as
// it is first touched, and memory given back to the system is cleared again when it comes back (on
// a virtual machine that hands free memory to its host, after a few seconds of rest, at several
// milliseconds a block); a kept block was cleared once. So the blocks a conversion gives back,
// during the conversion (the lists' before the gap fill) or after it (the grid's table as the grid
// goes), come back here, and the later steps of the same conversion and the next conversions take
// them again. They stay mapped while the blocks kept and those in use stay within a bound, the rest
// goes back to the system: a conversion that needs less than the bound finds all it needs, and one
// that needs more holds no idle block beside the ones it uses. prepare() maps and touches the bound
// once, at a quiet moment off the UI thread, so that the first conversion finds them too.
//
// A room is a range of consecutive blocks of its own addresses. A kept block is moved into it
// (its pages are remapped, not copied or cleared), so kept blocks need not lie side by side. A
// room taken for an array written at once has every block filled so; a block map's table is
// filled as back() asks, just before each range of it is written, so that it holds no more than
// what is written, as fresh memory would.
//
// Rooms and block maps' tables may outlive the memory's owner: what they share goes with the
// last of them. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/cell_map.hpp"

namespace Tessaria::ModelExportService {

class ConversionMemory {
  class Blocks;
  enum class State : unsigned char;

 public:
  static constexpr std::size_t blockBytes = std::size_t{2} << 20;
  // The smallest table worth a room: below it the allocator's memory serves, as the last
  // block's unused part would cost more than the faults it saves.
  static constexpr std::size_t smallestRoom = 2 * blockBytes;
  // What is kept by default between conversions: 11 blocks, 22 MiB, what the bench's blob at 380
  // cells needs at once at its largest (on one thread and on all cores: the block map's table and
  // the room of the occupancy bits and matched cells beside it), so that a conversion of that size
  // takes nothing from the system, and one that needs less holds no more than that. A larger one
  // (the bench's coral) takes the rest from the system and gives it back.
  static constexpr std::size_t defaultKeptBytes = std::size_t{22} << 20;

  // Blocks of this memory for one working array, given back as it goes. The room is not cleared:
  // it holds what its last user left.
  class Room {
   public:
    Room() = default;
    Room(Room&& other) noexcept;
    Room& operator=(Room&& other) noexcept;
    ~Room();

    void* data() const noexcept { return data_; }
    std::size_t bytes() const noexcept { return bytes_; }
    // Gives back the whole blocks before `bytes` from the start that the room still holds; they
    // are not touched again. Calls on one room may run side by side.
    void giveBefore(std::size_t bytes) noexcept;

   private:
    friend class ConversionMemory;

    std::shared_ptr<Blocks> blocks_;
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::vector<State> states_;
  };

  // Keeps at most `keptBytes` (whole blocks), those in use counted.
  explicit ConversionMemory(std::size_t keptBytes = defaultKeptBytes);
  ~ConversionMemory();
  ConversionMemory(const ConversionMemory&) = delete;
  ConversionMemory& operator=(const ConversionMemory&) = delete;

  // Maps and touches blocks until the bound is kept or in use (no more than that, however often
  // it is called): its time is the system's clearing of the pages. Throws bad_alloc when the system
  // refuses; what was kept until then stays.
  void prepare();

  // At least `bytes` (1 or more) in whole blocks, each a kept one where there is one, else fresh.
  // Throws bad_alloc.
  Room take(std::size_t bytes);
  // The same when those blocks and the ones lent stay within the bound, so that they are kept
  // once the room goes; else an empty room (no data). For arrays that the allocator serves as
  // well as blocks that go back to the system.
  Room takeWithinBound(std::size_t bytes);

  // Where a block map's table comes from: rooms filled as back() asks, given back when the map's
  // table goes (with the map, or as it grows); a table under smallestRoom is the allocator's.
  std::shared_ptr<Detail::TableSource> tableSource() const;
  // Moves kept blocks into the blocks of a table room that [data, data + bytes) touches and that
  // hold none yet; the blocks no kept one is left for are faulted in by the system as written.
  void back(const void* data, std::size_t bytes) noexcept;

  std::size_t blockBound() const noexcept;
  std::size_t keptBlocks() const;
  // Blocks in use in rooms that have not gone yet: a table's (which goes with its map) from the
  // back() that reached them on.
  std::size_t lentBlocks() const;
  // Blocks mapped from the system since the start (by prepare() or for want of kept ones).
  std::size_t mappedBlocks() const;

 private:
  std::shared_ptr<Blocks> blocks_;
};

}  // namespace Tessaria::ModelExportService
