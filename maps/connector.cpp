/*
 * Resolves a shared cursor to one item of a connection record, and streams such records in binary.
 * The reference, direction and weight getters read the same cursor, so they describe one link only
 * while cursor and mode stay unchanged between calls. A miss in getConnectedRef drops the cursor
 * to -1, after which the other two give 0. Reading follows the order that writing uses:
 * connections, source line, forward links, back links.
 */
#include "maps/connector.h"

#include "foundation/binaryio.h"

int Connector::getConnectedCount(int mode) const
{
   switch (mode) {
   case 0:
      return static_cast<int>(connections.size());
   case 1:
      return static_cast<int>(backLinks.size() + forwardLinks.size());
   case 2:
      return static_cast<int>(forwardLinks.size());
   case 3:
      return static_cast<int>(backLinks.size());
   default:
      return 0;
   }
}

// Modes 1 to 3 only; mode 0 gives null because plain connections carry no direction or weight. The
// pointer leads into the list itself, so don't hold it while the list changes.
const keyvaluepair<SegmentRef, float>* Connector::linkAtCursor(int mode) const
{
   if (cursor < 0) {
      return nullptr;
   }
   size_t c = static_cast<size_t>(cursor);
   switch (mode) {
   case 1:
      if (c < backLinks.size()) {
         return &backLinks[c];
      }
      // With 3 back links and 2 forward links, cursor 4 becomes 4 - 3 = 1, the second forward
      // link, and cursor 5 is past the end. The subtraction can't wrap, as c is at least
      // backLinks.size() here.
      if (c - backLinks.size() < forwardLinks.size()) {
         return &forwardLinks[c - backLinks.size()];
      }
      return nullptr;
   case 2:
      return c < forwardLinks.size() ? &forwardLinks[c] : nullptr;
   case 3:
      return c < backLinks.size() ? &backLinks[c] : nullptr;
   default:
      return nullptr;
   }
}

int Connector::getConnectedRef(int mode)
{
   int result = -1;
   if (cursor >= 0) {
      if (mode == 0) {
         if (static_cast<size_t>(cursor) < connections.size()) {
            result = connections[static_cast<size_t>(cursor)];
         }
      } else if (const auto* link = linkAtCursor(mode)) {
         result = link->key.ref;
      }
   }
   // A stored reference of -1 counts as a miss too and ends the iteration.
   if (result == -1) {
      cursor = -1;
   }
   return result;
}

int Connector::getConnectionDirection(int mode) const
{
   const auto* link = linkAtCursor(mode);
   return link ? static_cast<int>(link->key.dir) : 0;
}

float Connector::getConnectionWeight(int mode) const
{
   const auto* link = linkAtCursor(mode);
   return link ? link->value : 0.0f;
}

static void readIntList(std::istream& stream, pvector<int>& list)
{
   uint32_t count = binaryio::readCount(stream, 4);
   for (uint32_t i = 0; i < count; i++) {
      list.push_back(binaryio::read<int32_t>(stream));
   }
}

static void writeIntList(std::ostream& stream, const pvector<int>& list)
{
   binaryio::writeCount(stream, list.size());
   for (size_t i = 0; i < list.size(); i++) {
      binaryio::write<int32_t>(stream, list[i]);
   }
}

// A link is 12 bytes: the direction byte, three padding bytes, the segment
// and the weight.
static void readLinks(std::istream& stream, SegmentLinks& links)
{
   uint32_t count = binaryio::readCount(stream, 12);
   for (uint32_t i = 0; i < count; i++) {
      keyvaluepair<SegmentRef, float> link;
      link.key.dir = binaryio::read<int8_t>(stream);
      binaryio::skip(stream, 3);
      link.key.ref = binaryio::read<int32_t>(stream);
      link.value = binaryio::read<float>(stream);
      links.push_back(link);
   }
}

static void writeLinks(std::ostream& stream, const SegmentLinks& links)
{
   binaryio::writeCount(stream, links.size());
   for (size_t i = 0; i < links.size(); i++) {
      binaryio::write<int8_t>(stream, links[i].key.dir);
      binaryio::writeZeros(stream, 3);
      binaryio::write<int32_t>(stream, links[i].key.ref);
      binaryio::write<float>(stream, links[i].value);
   }
}

bool Connector::read(std::istream& stream, int version, pvector<int>* secondList)
{
   connections.clear();
   forwardLinks.clear();
   backLinks.clear();
   readIntList(stream, connections);
   // The second list lies before the source line, so it must be consumed here or its count would
   // be read as that line.
   if (version < 310 && secondList) {
      secondList->clear();
      readIntList(stream, *secondList);
   }
   // Older records leave sourceLine as it was, while the link lists end up empty.
   if (version >= 190) {
      sourceLine = binaryio::read<int32_t>(stream);
      readLinks(stream, forwardLinks);
   }
   if (version >= 191) {
      readLinks(stream, backLinks);
   }
   return true;
}

// Takes no version: the full layout is written without a second list, so it suits a read at
// version 310 or later.
bool Connector::write(std::ostream& stream) const
{
   writeIntList(stream, connections);
   binaryio::write<int32_t>(stream, sourceLine);
   writeLinks(stream, forwardLinks);
   writeLinks(stream, backLinks);
   return true;
}
