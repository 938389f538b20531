/*
 * Builds DXF text in memory and runs DxfReader over it, so a test needs no drawing on disk. The
 * DxfText builders append to one string and return the object, so calls chain and their order is
 * the order of the text; closing a section or block is left to the caller. drawing puts separately
 * built entities and blocks into one complete text, readDxf hands that to a reader, and findLayer
 * and layerNames look at the layers the reader then holds.
 */
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/import/dxf/dxfreader.h"
#include "foundation/communicator.h"

// DXF text built pair by pair, and the reader run over it.

class DxfText
{
public:
   // One group is two lines, the code and then its value: pair(8, "0") appends "8\n0\n".
   DxfText& pair(int code, const std::string& value)
   {
      m_text += std::to_string(code) + "\n" + value + "\n";
      return *this;
   }
   // 17 significant digits are enough for a double to read back as the same double; 0.1 is written
   // 0.10000000000000001 and 1.0 just 1.
   DxfText& pair(int code, double value)
   {
      std::ostringstream s;
      // A new stream takes the global locale, which may write a decimal comma or group the digits;
      // the classic one keeps the point.
      s.imbue(std::locale::classic());
      s.precision(17);
      s << value;
      return pair(code, s.str());
   }
   // Added as it stands, without a line end: text that lacks its last newline would run into the
   // code of the next pair.
   DxfText& raw(const std::string& text)
   {
      m_text += text;
      return *this;
   }
   DxfText& section(const std::string& name) { return pair(0, "SECTION").pair(2, name); }
   DxfText& endsec() { return pair(0, "ENDSEC"); }
   DxfText& eof() { return pair(0, "EOF"); }
   DxfText& block(const std::string& name, double baseX = 0.0, double baseY = 0.0)
   {
      return pair(0, "BLOCK").pair(8, "0").pair(2, name).pair(70, "0").pair(10, baseX).pair(20, baseY).pair(30, 0.0);
   }
   DxfText& endblk() { return pair(0, "ENDBLK").pair(8, "0"); }
   DxfText& line(const std::string& layer, double x1, double y1, double x2, double y2)
   {
      return pair(0, "LINE").pair(8, layer).pair(10, x1).pair(20, y1).pair(30, 0.0).pair(11, x2).pair(21, y2).pair(31, 0.0);
   }
   DxfText& arc(const std::string& layer, double cx, double cy, double r, double a0, double a1)
   {
      return pair(0, "ARC").pair(8, layer).pair(10, cx).pair(20, cy).pair(30, 0.0).pair(40, r).pair(50, a0).pair(51, a1);
   }
   DxfText& circle(const std::string& layer, double cx, double cy, double r)
   {
      return pair(0, "CIRCLE").pair(8, layer).pair(10, cx).pair(20, cy).pair(30, 0.0).pair(40, r);
   }
   DxfText& point(const std::string& layer, double x, double y)
   {
      return pair(0, "POINT").pair(8, layer).pair(10, x).pair(20, y).pair(30, 0.0);
   }
   // The vertices are entities of their own, announced by 66 and closed by SEQEND; an empty list
   // leaves just the header and SEQEND.
   DxfText& polyline(const std::string& layer, int flags, const std::vector<std::pair<double, double>>& vertices)
   {
      pair(0, "POLYLINE").pair(8, layer).pair(66, "1").pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).pair(70, std::to_string(flags));
      for (auto& v : vertices) {
         pair(0, "VERTEX").pair(8, layer).pair(10, v.first).pair(20, v.second).pair(30, 0.0);
      }
      return pair(0, "SEQEND").pair(8, layer);
   }
   // Here the vertices are repeated 10/20 pairs inside the entity, counted by 90. Nothing closes
   // it but the next pair of code 0.
   DxfText& lwpolyline(const std::string& layer, int flags, const std::vector<std::pair<double, double>>& vertices)
   {
      pair(0, "LWPOLYLINE").pair(8, layer).pair(90, std::to_string(vertices.size())).pair(70, std::to_string(flags));
      for (auto& v : vertices) {
         pair(10, v.first).pair(20, v.second);
      }
      return *this;
   }
   // An INSERT with scale (sx, sy, sz) and rotation in degrees.
   DxfText& insert(const std::string& layer, const std::string& block, double x, double y, double sx = 1.0,
                   double sy = 1.0, double sz = 1.0, double rotation = 0.0)
   {
      return pair(0, "INSERT").pair(8, layer).pair(2, block).pair(10, x).pair(20, y).pair(30, 0.0).pair(41, sx).pair(42, sy).pair(43, sz).pair(50, rotation);
   }
   const std::string& str() const { return m_text; }

private:
   std::string m_text;
};

// Block SELF: one line, then `doublings` inserts of itself, each doubling
// what it holds: 2^doublings lines if nothing stopped it.
inline DxfText selfDoublingBlock(int doublings)
{
   DxfText block;
   block.block("SELF").line("0", 0, 0, 1, 0);
   for (int k = 0; k < doublings; k++) {
      // Insert k lies at (0, k + 1), so the copies are shifted off the block's own line at y = 0.
      block.insert("0", "SELF", 0, k + 1.0);
   }
   return block.endblk();
}

// A drawing of one ENTITIES section around the given entities, with the
// given blocks before it.
inline std::string drawing(const DxfText& entities, const DxfText& blocks = DxfText())
{
   DxfText text;
   text.section("HEADER").pair(9, "$ACADVER").pair(1, "AC1015").endsec();
   // Without blocks the whole BLOCKS section is left out, not written empty.
   if (!blocks.str().empty()) {
      text.section("BLOCKS").raw(blocks.str()).endsec();
   }
   text.section("ENTITIES").raw(entities.str()).endsec().eof();
   return text.str();
}

inline std::unique_ptr<DxfReader> readDxf(const std::string& text, Communicator* comm = nullptr)
{
   auto reader = std::make_unique<DxfReader>(comm);
   std::istringstream in(text);
   reader->open(in);
   return reader;
}

// The layer of that name, or null, without making it.
inline DxfLayer* findLayer(DxfReader& reader, const std::string& name)
{
   // The first match wins and case counts. The pointer leads into the reader's own list, so it
   // must not outlive the reader.
   for (size_t i = 0; i < reader.layers().size(); i++) {
      if (std::string(reader.layers()[i].name.c_str()) == name) {
         return &reader.layers()[i];
      }
   }
   return nullptr;
}

// Names come in the reader's order, with repeats kept, so a test can check order and duplicates
// too.
inline std::vector<std::string> layerNames(DxfReader& reader)
{
   std::vector<std::string> names;
   for (size_t i = 0; i < reader.layers().size(); i++) {
      names.push_back(reader.layers()[i].name.c_str());
   }
   return names;
}
