/*
 * Turns a stream of DXF tokens into layers of drawing entities, with every block insert replaced
 * by transformed copies of the block's contents. Control runs from open to read, which hands each
 * known section to its own reader; all of them pull tokens through next and pass the same token
 * object on, so the token that ends one item is the one that starts the following item. Blocks are
 * collected first and expanded once their section has been read, so inserts among the drawing's
 * entities copy finished blocks. A running entity total is checked against a limit before copies
 * are made, and a cut-off file is noted as incomplete, not treated as an error.
 */
#include "document/import/dxf/dxfreader.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "foundation/progresstimer.h"

namespace {

// The clock is read once every so many steps: a token costs far less than
// a clock read, and reports stay at most every 500 ms.
constexpr unsigned stepsPerClockRead = 256;

enum class Kind { None, Point, Line, PolyLine, LwPolyLine, Arc, Circle, Spline, Insert };

// The match is exact and case-sensitive; None tells readEntities to skip the entity up to the next
// code 0.
Kind kindOf(const std::string& value)
{
   static const std::pair<const char*, Kind> kinds[] = {
       {"LINE", Kind::Line},         {"POINT", Kind::Point}, {"POLYLINE", Kind::PolyLine},
       {"LWPOLYLINE", Kind::LwPolyLine}, {"ARC", Kind::Arc},   {"CIRCLE", Kind::Circle},
       {"SPLINE", Kind::Spline},     {"INSERT", Kind::Insert},
   };
   for (const auto& kind : kinds) {
      if (value == kind.first) {
         return kind.second;
      }
   }
   return Kind::None;
}

// The straight pieces of a polyline or spline of n points; never negative,
// since a count only sizes a grid.
int64_t piecesOf(size_t n, bool closed)
{
   // The cast comes before the subtraction because size_t would wrap: an open shape of 0 points
   // gives -1, which the next line raises to 0.
   int64_t pieces = static_cast<int64_t>(n) - (closed ? 2 : 1);
   return std::max<int64_t>(pieces, 0);
}

// The working objects of one entity loop: a coordinate that an entity
// omits keeps the value of the previous entity of its kind.
struct WorkingEntities
{
   DxfVertex point;
   DxfLine line;
   DxfPolyLine polyline;
   DxfLwPolyLine lwPolyline;
   DxfArc arc;
   DxfCircle circle;
   DxfSpline spline;
   DxfInsert insert;

   // Hands out the base type so that one parse loop in readEntities serves every kind.
   DxfEntity& of(Kind kind)
   {
      switch (kind) {
      case Kind::Point:
         return point;
      case Kind::Line:
         return line;
      case Kind::PolyLine:
         return polyline;
      case Kind::LwPolyLine:
         return lwPolyline;
      case Kind::Arc:
         return arc;
      case Kind::Circle:
         return circle;
      case Kind::Spline:
         return spline;
      // Covers Insert, and None as well, so the caller must rule out None first.
      default:
         return insert;
      }
   }
};

// The row of that name by bisection; made at its sorted place when absent
// and make is set, otherwise null.
template <class Row>
Row* findRow(pqvector<Row>& table, const std::string& name, bool make)
{
   // A row holding just the name serves as the search key, and also becomes the new row when one
   // has to be made. Working entities keep pointers to layer rows while further layers are added,
   // so rows must stay at their address when the table grows.
   Row probe{pstring(name.c_str())};
   int64_t at = table.find_index(probe);
   if (at < 0) {
      if (!make) {
         return nullptr;
      }
      at = table.insert_sorted(probe, 0);
   }
   return &table[static_cast<size_t>(at)];
}

uint64_t saturatedSum(uint64_t a, uint64_t b)
{
   // The test subtracts instead of adding so that it cannot overflow itself: with b = 5, any a
   // above UINT64_MAX - 5 gives UINT64_MAX.
   return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t saturatedProduct(uint64_t a, uint64_t b)
{
   // The b != 0 test guards the division; a zero factor falls through to a * b, which is 0.
   return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Items [done, upTo) of one list to the end of another, in order; done
// moves on to upTo.
template <class List>
void moveItems(List& from, List& to, size_t& done, size_t upTo)
{
   // An upTo at or below done moves nothing. The positions count from the start of the original
   // list, so free_at must release the item without shifting those behind it or changing the size.
   for (; done < upTo && done < from.size(); done++) {
      to.push_back(from[done]);
      from.free_at(done);
   }
}

void resetPolyline(DxfPolyLine& poly)
{
   // The working polyline is reused for the next one, so whatever is not cleared here carries
   // over. A vertexCount of 0 also makes readEntities drop a following polyline that brings no
   // vertices.
   poly.extrusion.reset();
   poly.vertexCount = 0;
   poly.vertices.clear();
   poly.flags = 0;
   poly.clearRegion();
   poly.handle = -1;
}

} // namespace

// The communicator may be null; step and open then skip progress messages and cancellation
// altogether.
DxfReader::DxfReader(Communicator* comm) : m_comm(comm) {}

// m_lastLayer is left out on purpose: it points into the other reader's layer table, not into the
// copy's.
DxfReader::DxfReader(const DxfReader& other)
    : m_comm(other.m_comm), m_lastReport(other.m_lastReport), m_extent(other.m_extent),
      m_layers(other.m_layers), m_blocks(other.m_blocks), m_lineTypes(other.m_lineTypes),
      m_bytesRead(other.m_bytesRead), m_entitiesHeld(other.m_entitiesHeld),
      m_entityLimit(other.m_entityLimit), m_polylineVertex(other.m_polylineVertex),
      m_lwPolylineVertex(other.m_lwPolylineVertex)
{
}

DxfReader& DxfReader::operator=(const DxfReader& other)
{
   if (this != &other) {
      DxfReader copy(other);
      m_comm = copy.m_comm;
      m_lastReport = copy.m_lastReport;
      m_extent = copy.m_extent;
      m_layers = copy.m_layers;
      m_blocks = copy.m_blocks;
      m_lineTypes = copy.m_lineTypes;
      m_bytesRead = copy.m_bytesRead;
      m_entitiesHeld = copy.m_entitiesHeld;
      m_entityLimit = copy.m_entityLimit;
      m_polylineVertex = copy.m_polylineVertex;
      m_lwPolylineVertex = copy.m_lwPolylineVertex;
      // The cached pointer refers to the layer table as it was before the assignment, so it must
      // be dropped or getLayer could return a stale row.
      m_lastLayer = nullptr;
   }
   return *this;
}

void DxfReader::open(std::istream& stream)
{
   if (m_comm != nullptr) {
      uint64_t size = 0;
      std::streampos here = stream.tellg();
      // Measures the bytes from the current position to the end, then goes back. A stream that
      // cannot seek reports -1 and leaves the size at 0.
      if (here != std::streampos(-1) && stream.seekg(0, std::ios::end)) {
         std::streampos last = stream.tellg();
         if (last != std::streampos(-1) && last >= here) {
            size = static_cast<uint64_t>(last - here);
         }
         stream.seekg(here);
      }
      // A failed seek leaves the stream in an error state, which would make the read below stop at
      // once.
      stream.clear();
      // The total is in bytes, the same unit poll reports, and is capped because the message takes
      // an int.
      m_comm->postMessage(Communicator::NUM_RECORDS,
                          static_cast<int>(std::min<uint64_t>(size, INT_MAX)));
      m_lastReport = progressTimerValue();
   }
   read(stream);
}

void DxfReader::read(std::istream& stream)
{
   DxfLineReader lines(stream);
   // Points at a local object, so every way out of this function has to set it back to null;
   // failAtLine does so for the handlers that call it.
   m_lines = &lines;
   m_incomplete.clear();
   bool sawEof = false;
   bool sawEntities = false;
   bool cutInEntities = false;
   try {
      DxfToken token;
      bool reading = next(token);
      while (reading) {
         step();
         // Only code 0 can open a section or end the file. The contents of sections without a
         // reader of their own fall through here token by token.
         if (token.code != 0) {
            reading = next(token);
            continue;
         }
         if (token.value == "EOF") {
            sawEof = true;
            break;
         }
         if (token.value == "SECTION") {
            if (!next(token)) {
               break;
            }
            if (token.code == 2) {
               if (token.value == "HEADER") {
                  readHeader(token);
               } else if (token.value == "TABLES") {
                  readTables(token);
               } else if (token.value == "BLOCKS") {
                  readBlocks(token);
               } else if (token.value == "ENTITIES") {
                  sawEntities = true;
                  cutInEntities = readEntities(token, nullptr) == LoopEnd::EndOfStream;
                  if (cutInEntities) {
                     // The stream has ended inside the entities, so there is nothing left to read;
                     // the flag selects the message below.
                     break;
                  }
               }
            }
         }
         reading = next(token);
      }
   } catch (const DxfError&) {
      // A DxfError already carries its full wording, so it passes on unchanged. The extent is
      // still computed, so that it matches the entities read before the failure.
      m_lines = nullptr;
      computeExtent();
      throw;
   } catch (const pexception& failure) {
      computeExtent();
      failAtLine(failure);
   } catch (const std::bad_alloc&) {
      computeExtent();
      failAtLine(pexception(pexception::MEMORY_ALLOCATION, 0));
   } catch (...) {
      m_lines = nullptr;
      computeExtent();
      throw;
   }
   const uint64_t last = lines.lineNumber();
   // The tests run from the most specific case to the least: a file cut inside ENTITIES also lacks
   // its EOF marker, and would otherwise get the vaguer message.
   if (last == 0) {
      m_incomplete = "the file is empty";
   } else if (cutInEntities) {
      m_incomplete = "the file ends at line " + std::to_string(last) + " inside its ENTITIES section";
   } else if (!sawEof) {
      m_incomplete = "the file ends at line " + std::to_string(last) + " before its EOF marker";
   } else if (!sawEntities) {
      m_incomplete = "the file has no ENTITIES section (its EOF marker is at line " + std::to_string(last) + ")";
   }
   m_lines = nullptr;
   computeExtent();
}

// Does not return: it rethrows the failure as a DxfError with the same code and size, plus a
// sentence naming the line.
void DxfReader::failAtLine(const pexception& failure)
{
   // Taken before m_lines is cleared on the next line, as the line number is lost after that.
   const std::string line = std::to_string(m_lines != nullptr ? m_lines->lineNumber() : 0);
   m_lines = nullptr;
   std::string reason;
   switch (failure.error_code()) {
   case pstring::exception::NOT_A_NUMBER:
      reason = line == "1" ? "line 1 holds no group code, so the file is not a DXF drawing"
                           : "line " + line + " holds no number where the drawing needs one";
      break;
   case DXF_LINE_TOO_LONG:
      reason = "line " + line + " is longer than any DXF writer makes one";
      break;
   case DXF_NOT_FINITE:
      reason = "a coordinate that is not a finite number, at line " + line;
      break;
   case pexception::MEMORY_ALLOCATION:
      reason = "memory ran out at line " + line;
      break;
   default:
      reason = "reading stopped at line " + line + " (error " + std::to_string(failure.error_code()) + ")";
      break;
   }
   throw DxfError(failure.error_code(), failure.size(), reason);
}

bool DxfReader::next(DxfToken& token)
{
   if (!readDxfToken(*m_lines, token)) {
      return false;
   }
   // Feeds the progress reports, which compare bytes read with the size that open announced.
   m_bytesRead += static_cast<uint64_t>(token.size);
   return true;
}

void DxfReader::step()
{
   // Without a communicator the counter is not even advanced. Otherwise one call in 256 goes on to
   // read the clock.
   if (m_comm != nullptr && ++m_stepsSincePoll >= stepsPerClockRead) {
      m_stepsSincePoll = 0;
      poll();
   }
}

void DxfReader::poll()
{
   // Must only be reached with a communicator, which step ensures. Cancellation is looked at when
   // the interval has passed, so a cancel can take about half a second to be noticed, and it
   // leaves by exception.
   if (intervalElapsed(m_lastReport, 500)) {
      if (m_comm->isCancelled()) {
         throw Communicator::CancelledException();
      }
      m_comm->postMessage(Communicator::CURRENT_RECORD,
                          static_cast<int>(std::min<uint64_t>(m_bytesRead, INT_MAX)));
   }
}

void DxfReader::pollWhileCopying()
{
   // An insert with a large array copies for a long time without reading a token, so copyInto
   // calls this for each item to keep progress and cancellation alive.
   step();
}

void DxfReader::chargeInsert(const pstring& block, uint64_t copies, uint64_t weight)
{
   // Called before any copy is made. 200 copies of a block of weight 50 charge 10000; a product
   // too large for 64 bits becomes UINT64_MAX instead of wrapping to a small number that would
   // pass.
   const uint64_t added = saturatedProduct(copies, weight);
   requireRoom(block, added);
   m_entitiesHeld += added;
}

void DxfReader::requireRoom(const pstring& block, uint64_t added) const
{
   // The first test keeps the subtraction in the second from wrapping. With a limit of 100 and 70
   // held, adding 30 passes (70 > 70 is false) and adding 31 throws (70 > 69).
   if (added > m_entityLimit || m_entitiesHeld > m_entityLimit - added) {
      throw DxfError(DXF_TOO_MANY_ENTITIES, saturatedSum(m_entitiesHeld, added),
                     "the inserts of block \"" + std::string(block.c_str()) + "\" would make more than " +
                         std::to_string(m_entityLimit) + " entities");
   }
}

void DxfReader::readHeader(DxfToken& token)
{
   // Header variables are not kept; the loop only looks for the end of the section.
   while (next(token)) {
      if ((token.code == 0 || token.code == 9) && token.value == "ENDSEC") {
         return;
      }
   }
}

void DxfReader::readTables(DxfToken& token)
{
   enum class Table { None, LineTypes, Layers };
   Table table = Table::None;
   bool inRow = false;
   DxfLineType lineTypeRow;
   DxfTableRow layerRow;
   while (next(token)) {
      if (table == Table::None) {
         if (token.code != 0) {
            continue;
         }
         if (token.value == "ENDSEC") {
            return;
         }
         if (token.value == "TABLE") {
            if (!next(token)) {
               return;
            }
            // Tables of other names leave the state at None, so their rows are passed over until
            // the next TABLE.
            if (token.code == 2 && token.value == "LTYPE") {
               table = Table::LineTypes;
            } else if (token.code == 2 && token.value == "LAYER") {
               table = Table::Layers;
            }
            inRow = false;
         }
         continue;
      }
      const char* rowName = table == Table::LineTypes ? "LTYPE" : "LAYER";
      if (!inRow) {
         if (token.code == 0) {
            if (token.value == rowName) {
               inRow = true;
            } else if (token.value == "ENDTAB") {
               table = Table::None;
            }
         }
         continue;
      }
      DxfTableRow& row = table == Table::LineTypes ? lineTypeRow : layerRow;
      // parse returns true on the token that ends the row. That token is often the start of the
      // next row, so inRow stays set unless it was ENDTAB. Layer rows are parsed too, just to find
      // where they end.
      if (!row.parse(token, *this)) {
         continue;
      }
      // Layers come into being only when an entity names them, so only
      // line types are kept.
      if (table == Table::LineTypes) {
         m_lineTypes.insert_sorted(lineTypeRow, 0);
      }
      if (token.value == "ENDTAB") {
         table = Table::None;
         inRow = false;
      }
   }
}

void DxfReader::readBlocks(DxfToken& token)
{
   readBlockDefinitions(token);
   // Waits until all definitions are read, because a block may insert one defined after it. It
   // also runs when the section was cut short.
   resolveBlocks();
}

void DxfReader::resolveBlocks()
{
   // Depth first without recursion, so that a deep chain of blocks cannot
   // exhaust the stack: each block on the path waits for the blocks it
   // inserts, then expands.
   struct Visit
   {
      DxfBlock* block;
      // Index of the pending insert to look at next; once it equals the number of inserts, the
      // block is ready to expand.
      size_t next;
   };
   std::vector<Visit> path;
   for (size_t i = 0; i < m_blocks.size(); i++) {
      // Such a block has no inserts, or was already expanded as part of an earlier path, since
      // expanding empties the list. Each block is therefore expanded once.
      if (m_blocks[i].pendingInserts.empty()) {
         continue;
      }
      m_blocks[i].resolving = true;
      path.push_back({&m_blocks[i], 0});
      while (!path.empty()) {
         // Fetched anew in each round, because push_back below may move the path's storage and
         // leave the old reference dangling.
         Visit& visit = path.back();
         DxfBlock& block = *visit.block;
         if (visit.next == block.pendingInserts.size()) {
            expandPendingInserts(block);
            block.resolving = false;
            path.pop_back();
            continue;
         }
         DxfInsert& ins = block.pendingInserts[visit.next++].insert;
         ins.block = findBlock(ins.blockName);
         DxfBlock* used = ins.block;
         // Nothing to wait for: the name is unknown, the block inserts itself directly, or the
         // used block is already complete. A direct self-insert is allowed and copies what the
         // block holds at that moment.
         if (used == nullptr || used == &block || used->pendingInserts.empty()) {
            continue;
         }
         // The flag is set exactly while a block is on the path, so meeting it again closes a
         // circle. If A inserts B and B inserts A, the error is raised while visiting B.
         if (used->resolving) {
            throw DxfError(DXF_BLOCK_CYCLE, 0,
                           "block \"" + std::string(used->name.c_str()) + "\" inserts itself through block \"" +
                               std::string(block.name.c_str()) + "\"");
         }
         used->resolving = true;
         path.push_back({used, 0});
      }
   }
}

void DxfReader::expandPendingInserts(DxfBlock& block)
{
   // What the block will weigh once expanded, counted before any copy: its
   // own entities, and each insert's copies of the block it names (of
   // itself, what it holds at that point).
   uint64_t total = 0;
   uint64_t ownSoFar = 0;
   for (const DxfPendingInsert& pending : block.pendingInserts) {
      // weightBefore is the block's own weight at the point where the insert stood. With 3 before
      // an insert of 2 copies weighing 5 each, and 4 after it, the total runs 3, 13, 17.
      total = saturatedSum(total, pending.weightBefore - ownSoFar);
      ownSoFar = pending.weightBefore;
      const DxfBlock* used = pending.insert.block;
      const uint64_t usedWeight = used == nullptr ? 0 : used == &block ? total : used->weight;
      total = saturatedSum(total, saturatedProduct(pending.insert.copies(), usedWeight));
   }
   total = saturatedSum(total, block.weight - ownSoFar);
   // The block's own entities were counted in m_entitiesHeld when read, so only the growth needs
   // room: 17 - 7 = 10 in the example above.
   requireRoom(block.name, total - block.weight);

   // The block's own entities go back in their order, each insert's copies
   // where the insert stood.
   DxfLayer own;
   // Empties the block's lists so they can be refilled in drawing order. The block's weight and
   // counts are left alone and already cover these entities, so putting them back must not count
   // them again.
   own.points.swap(block.points);
   own.lines.swap(block.lines);
   own.polylines.swap(block.polylines);
   own.arcs.swap(block.arcs);
   own.circles.swap(block.circles);
   own.splines.swap(block.splines);
   // One position per list; the order of the six here must agree with that of the positions stored
   // in each pending insert.
   size_t done[6] = {0, 0, 0, 0, 0, 0};
   auto restoreUpTo = [&](const size_t* at) {
      moveItems(own.points, block.points, done[0], at[0]);
      moveItems(own.lines, block.lines, done[1], at[1]);
      moveItems(own.polylines, block.polylines, done[2], at[2]);
      moveItems(own.arcs, block.arcs, done[3], at[3]);
      moveItems(own.circles, block.circles, done[4], at[4]);
      moveItems(own.splines, block.splines, done[5], at[5]);
   };
   std::vector<DxfPendingInsert> pending;
   // Leaves the block with no pending inserts, which is how resolveBlocks recognises it as
   // complete.
   pending.swap(block.pendingInserts);
   for (DxfPendingInsert& p : pending) {
      restoreUpTo(p.at);
      // An insert naming an unknown block is dropped, while the entities around it keep their
      // places.
      if (p.insert.block != nullptr) {
         block.insert(p.insert, *this);
      }
   }
   const size_t all[6] = {own.points.size(), own.lines.size(), own.polylines.size(),
                          own.arcs.size(),   own.circles.size(), own.splines.size()};
   // Puts back the entities that stood after the last insert.
   restoreUpTo(all);
}

void DxfReader::readBlockDefinitions(DxfToken& token)
{
   DxfBlock header;
   while (next(token)) {
      step();
      if (token.code != 0) {
         continue;
      }
      if (token.value == "ENDSEC") {
         return;
      }
      if (token.value != "BLOCK") {
         continue;
      }
      // Each header names its own base point (the origin when it names
      // none); the name of a header without one is the previous block's.
      header.basePoint = DxfVertex();
      bool ended = true;
      while ((ended = next(token))) {
         step();
         // True once a token no longer belongs to the header; that token is the block's first
         // entity or its ENDBLK, and is handed on unread.
         if (header.parse(token, *this)) {
            break;
         }
      }
      if (!ended) {
         return;
      }
      // A second definition of a name adds to the first.
      DxfBlock* block = findRow(m_blocks, header.name.c_str(), false);
      if (block == nullptr) {
         block = findRow(m_blocks, header.name.c_str(), true);
         // Set only for a new block, so a repeated definition adds entities but keeps the first
         // base point.
         block->basePoint = header.basePoint;
      }
      if (token.value == "ENDBLK") {
         continue;
      }
      LoopEnd end = readEntities(token, block);
      // Anything but ENDBLK means the section or the stream is over, so no further definition can
      // follow.
      if (end != LoopEnd::EndOfBlock) {
         return;
      }
   }
}

DxfLayer& DxfReader::targetOf(DxfEntity& entity, DxfBlock* block)
{
   // Inside a block the entity goes to the block's own lists, whatever layer it names.
   if (block != nullptr) {
      return *block;
   }
   if (entity.layer == nullptr) {
      // An entity without group 8 is on the drawing's default layer.
      entity.layer = &getLayer("0");
   }
   return *entity.layer;
}

DxfReader::LoopEnd DxfReader::readEntities(DxfToken& token, DxfBlock* block)
{
   WorkingEntities work;
   // After a block header the token is already the first code 0; after a section name it is still
   // the code 2, so the loop moves on to the first entity.
   if (token.code != 0) {
      do {
         if (!next(token)) {
            return LoopEnd::EndOfStream;
         }
         step();
      } while (token.code != 0);
   }
   while (true) {
      if (token.value == "ENDSEC") {
         return LoopEnd::EndOfSection;
      }
      if (token.value == "ENDBLK") {
         return LoopEnd::EndOfBlock;
      }
      Kind kind = kindOf(token.value);
      if (kind != Kind::None) {
         DxfEntity& entity = work.of(kind);
         bool finished = false;
         while (!finished) {
            if (!next(token)) {
               return LoopEnd::EndOfStream;
            }
            step();
            // parse returns true on the first token that is not the entity's own. That token stays
            // in place and is examined next.
            finished = entity.parse(token, *this);
         }
         switch (kind) {
         case Kind::Point: {
            DxfLayer& target = targetOf(work.point, block);
            target.points.push_back(work.point);
            target.merge(work.point);
            target.pointCount++;
            target.weight++;
            m_entitiesHeld++;
            work.point.handle = -1;
            break;
         }
         case Kind::Line: {
            DxfLine& line = work.line;
            // A line of zero length is dropped without being counted, but the working line is
            // still reset below.
            if (line.start.x != line.end.x || line.start.y != line.end.y || line.start.z != line.end.z) {
               DxfLayer& target = targetOf(line, block);
               target.lines.push_back(line);
               target.merge(static_cast<const DxfRegion&>(line));
               target.segmentCount++;
               target.weight++;
               m_entitiesHeld++;
            }
            // The end points stay, as the next line may omit some of them; the extent must go, or
            // the next line would inherit it.
            line.handle = -1;
            line.clearRegion();
            break;
         }
         case Kind::PolyLine:
         case Kind::LwPolyLine: {
            DxfPolyLine& poly = kind == Kind::PolyLine ? work.polyline : work.lwPolyline;
            if (poly.vertexCount > 0) {
               DxfLayer& target = targetOf(poly, block);
               // A lightweight polyline is kept as a plain one.
               target.polylines.push_back(static_cast<const DxfPolyLine&>(poly));
               DxfPolyLine& stored = target.polylines.tail();
               // Must come before the merge, so that the target's extent is taken from world
               // coordinates.
               stored.placeInWorld();
               target.merge(static_cast<const DxfRegion&>(stored));
               target.segmentCount += piecesOf(poly.vertices.size(), poly.closed());
               // A polyline of 4 vertices weighs 5. The same amount goes to the target and to the
               // running total, so block weights and the limit use one unit.
               target.weight += 1 + poly.vertices.size();
               m_entitiesHeld += 1 + poly.vertices.size();
            }
            resetPolyline(poly);
            break;
         }
         case Kind::Arc: {
            DxfArc& arc = work.arc;
            DxfLayer& target = targetOf(arc, block);
            target.arcs.push_back(arc);
            // Only the stored copy is converted. The working arc keeps its centre as read, since
            // the next arc may inherit it and would otherwise be converted twice.
            target.arcs.tail().placeInWorld();
            target.merge(static_cast<const DxfRegion&>(target.arcs.tail()));
            arc.extrusion.reset();
            // A fixed weight, whatever the arc's sweep.
            target.weight += 1 + dxfSegmentsPerTurn;
            m_entitiesHeld += 1 + dxfSegmentsPerTurn;
            arc.startAngle = 0.0;
            arc.endAngle = 0.0;
            arc.clearRegion();
            arc.handle = -1;
            break;
         }
         case Kind::Circle: {
            DxfCircle& circle = work.circle;
            DxfLayer& target = targetOf(circle, block);
            target.circles.push_back(circle);
            target.circles.tail().placeInWorld();
            target.merge(static_cast<const DxfRegion&>(target.circles.tail()));
            circle.extrusion.reset();
            target.weight += 1 + dxfSegmentsPerTurn;
            m_entitiesHeld += 1 + dxfSegmentsPerTurn;
            circle.clearRegion();
            circle.handle = -1;
            break;
         }
         case Kind::Spline: {
            DxfSpline& spline = work.spline;
            if (spline.controlPoints.size() > 0) {
               DxfLayer& target = targetOf(spline, block);
               target.splines.push_back(spline);
               target.merge(static_cast<const DxfRegion&>(spline));
               target.segmentCount += piecesOf(spline.controlPoints.size(), spline.closed());
               // Knots are copied with the spline, so they count too.
               const uint64_t weight = 1 + spline.controlPoints.size() + spline.knots.size();
               target.weight += weight;
               m_entitiesHeld += weight;
               spline.pendingMask = 0;
               spline.declaredControlPoints = 0;
               spline.declaredKnots = 0;
               spline.controlPoints.clear();
               spline.knots.clear();
               spline.flags = 0;
               spline.clearRegion();
               spline.handle = -1;
            }
            break;
         }
         case Kind::Insert: {
            DxfInsert& ins = work.insert;
            if (block != nullptr) {
               // The block it names may come later in the section.
               block->deferInsert(ins);
            } else if ((ins.block = findBlock(ins.blockName)) != nullptr) {
               // The copies go to the layer of the insert itself. An insert of an unknown block
               // never gets here and adds nothing.
               targetOf(ins, nullptr).insert(ins, *this);
            }
            // Unlike the coordinates of other kinds, nothing set here carries over: an insert that
            // omits these values is one unscaled, unrotated cell at the origin.
            ins.blockName.clear();
            ins.block = nullptr;
            ins.columns = 1;
            ins.rows = 1;
            ins.columnSpacing = 0.0;
            ins.rowSpacing = 0.0;
            ins.point = DxfVertex();
            ins.scaleFactors = DxfVertex(1.0, 1.0, 1.0);
            ins.rotation = 0.0;
            ins.clearRegion();
            ins.handle = -1;
            break;
         }
         case Kind::None:
            break;
         }
         if (token.code == 0) {
            // The token that ended this entity already starts the next one, so reading on here
            // would lose it.
            continue;
         }
      }
      // Skipped entities (SEQEND, TEXT and every other kind), and a vertex
      // that closed its polyline on code 9: on to the next code 0.
      do {
         if (!next(token)) {
            return LoopEnd::EndOfStream;
         }
         step();
      } while (token.code != 0);
   }
}

void DxfReader::computeExtent()
{
   // Starts from an empty region, so that calling this again does not add to an old extent. Block
   // definitions are left out; their geometry counts only where an insert copied it to a layer.
   m_extent = DxfRegion();
   for (size_t i = 0; i < m_layers.size(); i++) {
      m_extent.merge(static_cast<const DxfRegion&>(m_layers[i]));
   }
}

DxfLayer& DxfReader::getLayer(const std::string& name)
{
   // Neighbouring entities are often on the same layer, so the last one found is tried before the
   // search. Comparing lengths first rejects most other names cheaply.
   if (m_lastLayer != nullptr && m_lastLayer->name.length() == name.size() &&
       name.compare(m_lastLayer->name.c_str()) == 0) {
      return *m_lastLayer;
   }
   m_lastLayer = findRow(m_layers, name, true);
   return *m_lastLayer;
}

DxfLineType& DxfReader::getLineType(const std::string& name)
{
   // Makes the row when the name is new, so the reference is valid even for a line type that the
   // tables never listed.
   return *findRow(m_lineTypes, name, true);
}

DxfBlock* DxfReader::findBlock(const std::string& name)
{
   // Never makes a block; null means the name is not defined, and callers have to test for it.
   return findRow(m_blocks, name, false);
}
