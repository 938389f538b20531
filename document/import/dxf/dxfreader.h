#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "document/import/dxf/dxfentities.h"
#include "document/import/dxf/dxftoken.h"
#include "foundation/communicator.h"
#include "foundation/prefvec.h"

// Reads an ASCII DXF drawing into named layers of two-dimensional geometry:
// the HEADER, TABLES, BLOCKS and ENTITIES sections, the line-type table,
// block definitions, and every POINT, LINE, POLYLINE, LWPOLYLINE, ARC,
// CIRCLE, SPLINE and INSERT entity filed under its layer (inserts expanded
// into copies of their block; inserts inside block definitions once every
// block is known). Everything else is skipped. The cost is linear in the
// file plus what block inserts copy, which is counted before any copy is
// made and bounded by entityLimit.
class DxfReader
{
public:
   // Block inserts may bring the held entities (and their vertices) up to
   // this many; past it the read fails with DXF_TOO_MANY_ENTITIES. Ten
   // million lines take about 5 GB at the import's peak (the reader's
   // records, then the shapes they become), which a 16 GB machine holds.
   static constexpr uint64_t defaultEntityLimit = 10000000;

   explicit DxfReader(Communicator* comm = nullptr);
   DxfReader(const DxfReader& other);
   DxfReader& operator=(const DxfReader& other);

   // With a communicator, posts the stream's size in bytes (NUM_RECORDS)
   // and starts the progress clock; then reads.
   void open(std::istream& stream);
   // Reads the sections until "EOF" or the end of the stream, then sets the
   // extent. Throws DxfError (a pexception: 4099, the DxfFailure codes,
   // 1 for exhausted memory) with its reason on damaged input, and
   // Communicator::CancelledException on cancellation.
   void read(std::istream& stream);
   // Why what was read is not a whole drawing: empty when the file ended
   // with its EOF marker after an ENTITIES section; otherwise a sentence
   // naming the line where reading stopped. Whatever was read is kept.
   const std::string& incompleteReason() const { return m_incomplete; }

   // The layer or line type of that name, made when absent; the reference
   // stays valid for the reader's life.
   DxfLayer& getLayer(const std::string& name);
   DxfLineType& getLineType(const std::string& name);
   // The block of exactly that name, or null.
   DxfBlock* findBlock(const std::string& name);

   pqvector<DxfLayer>& layers() { return m_layers; }
   pqvector<DxfBlock>& blocks() { return m_blocks; }
   pqvector<DxfLineType>& lineTypes() { return m_lineTypes; }
   const DxfRegion& extent() const { return m_extent; }
   uint64_t bytesRead() const { return m_bytesRead; }

   void setEntityLimit(uint64_t limit) { m_entityLimit = limit; }
   uint64_t entityLimit() const { return m_entityLimit; }

   // Called by DxfLayer::insert: takes the weight of the copies of a block
   // about to be made, or throws DXF_TOO_MANY_ENTITIES naming the block.
   void chargeInsert(const pstring& block, uint64_t copies, uint64_t weight);
   // Called while copying: the progress and cancellation poll.
   void pollWhileCopying();

   // The pending vertices of POLYLINE and LWPOLYLINE parsing: one each for
   // the whole read, so a vertex starts from the previous one's values.
   DxfVertex& polylineVertex() { return m_polylineVertex; }
   DxfVertex& lwPolylineVertex() { return m_lwPolylineVertex; }

private:
   enum class LoopEnd { EndOfSection, EndOfBlock, EndOfStream };

   bool next(DxfToken& token);
   // The poll of the main, BLOCKS and entity loops.
   void step();
   void poll();
   void readHeader(DxfToken& token);
   void readTables(DxfToken& token);
   void readBlocks(DxfToken& token);
   void readBlockDefinitions(DxfToken& token);
   // Expands the inserts of every block definition, each block's before
   // those of the blocks that use it; refuses rings of blocks and, before
   // copying anything, a block that would pass the entity limit.
   void resolveBlocks();
   void expandPendingInserts(DxfBlock& block);
   LoopEnd readEntities(DxfToken& token, DxfBlock* block);
   // Throws DXF_TOO_MANY_ENTITIES naming the block unless `added` more
   // entities stay within the limit.
   void requireRoom(const pstring& block, uint64_t added) const;
   [[noreturn]] void failAtLine(const pexception& failure);
   void computeExtent();
   DxfLayer& targetOf(DxfEntity& entity, DxfBlock* block);

   Communicator* m_comm = nullptr;
   DxfLineReader* m_lines = nullptr;
   long long m_lastReport = 0;
   unsigned m_stepsSincePoll = 0;
   DxfRegion m_extent;
   pqvector<DxfLayer> m_layers;
   pqvector<DxfBlock> m_blocks;
   pqvector<DxfLineType> m_lineTypes;
   uint64_t m_bytesRead = 0;
   uint64_t m_entitiesHeld = 0;
   uint64_t m_entityLimit = defaultEntityLimit;
   std::string m_incomplete;
   // The last layer looked up: entities mostly come in runs of one layer.
   DxfLayer* m_lastLayer = nullptr;
   DxfVertex m_polylineVertex;
   DxfVertex m_lwPolylineVertex;
};
