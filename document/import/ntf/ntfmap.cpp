#include "document/import/ntf/ntfmap.h"

#include <cstring>
#include <memory>

#include "document/import/importsupport.h"

namespace {

enum class NtfProduct { None, LandLine, Meridian };

struct LayerOfCode
{
   int code;
   const char* name;
};

// The layers of each product, created in this order.
const LayerOfCode landLineLayers[] = {
    {1, "Building outline"},
    {4, "Building outline (overhead)"},
    {21, "Road (public) edge"},
    {30, "General line / minor building"},
    {32, "General ground level / minor o'head detail"},
    {52, "Minor detail"},
    {98, "Road centreline"},
};

const LayerOfCode meridianLayers[] = {
    {3000, "Motorway"},
    {3001, "A-Road"},
    {3002, "B-Road"},
    {3004, "Minor Road"},
};

bool startsWith(const pstring& line, const char* prefix)
{
   const size_t n = std::strlen(prefix);
   return line.length() >= n && std::memcmp(line.c_str(), prefix, n) == 0;
}

bool isRecord(const pstring& line, char a, char b)
{
   return line.length() >= 2 && line.c_str()[0] == a && line.c_str()[1] == b;
}

} // namespace

int NtfPoint::parse(const pstring& token, bool yOnly)
{
   const uint64_t w = fieldWidth;
   // Meridian's five-character fields are whole units; the map keeps
   // hundredths for both products.
   const int scale = fieldWidth == 5 ? 100 : 1;
   if (yOnly) {
      y = fieldInt(token, 0, w) * scale;
      return 2;
   }
   if (token.length() < w) {
      return 0;
   }
   x = fieldInt(token, 0, w) * scale;
   if (token.length() < 2 * w) {
      return 1;
   }
   y = fieldInt(token, w, w) * scale;
   return 2;
}

// The record state machine of one file. The layers, the code list and the
// section origin live in the map and carry over to the next file; the
// state, the current layer and the working geometry start afresh.
class NtfFileReader
{
public:
   NtfFileReader(NtfMap& map, NtfProduct product) : m_map(map), m_product(product)
   {
      m_a.fieldWidth = m_b.fieldWidth = product == NtfProduct::Meridian ? 5 : 6;
   }

   void record(const pstring& line)
   {
      if (line.empty()) {
         return;
      }
      // A new feature drops whatever geometry the last one left unfiled,
      // whatever state that left the reader in.
      if (isRecord(line, '2', '3')) {
         m_geometry.clear();
         if (m_product == NtfProduct::LandLine) {
            m_layer = m_map.layerOfCode(fieldInt(line, 16, 4));
            m_state = m_layer == -1 ? State::Idle : State::LineRecord;
         } else {
            m_state = State::LineRecord;
         }
         return;
      }
      switch (m_state) {
      case State::Idle:
         if (isRecord(line, '0', '7')) {
            m_map.originX = fieldInt(line, 46, 10);
            m_map.originY = fieldInt(line, 56, 10);
         }
         break;
      case State::LineRecord:
         if (isRecord(line, '2', '1')) {
            m_points = 0;
            m_carry = pstring();
            m_state = State::InGeometry;
            scan(coordinateTokens(line, 13));
         }
         break;
      case State::InGeometry:
      case State::XPending:
         if (isRecord(line, '0', '0')) {
            scan(coordinateTokens(line, 2));
         } else if (m_product == NtfProduct::Meridian && isRecord(line, '1', '4')) {
            // Meridian files a geometry by the feature code of its
            // attribute record.
            if (line.length() > 25 && line.c_str()[23] == 'F' && line.c_str()[24] == 'C') {
               int layer = m_map.layerOfCode(fieldInt(line, 25, 4));
               if (layer != -1) {
                  m_map.addGeometry(layer, m_geometry);
               }
            }
            m_state = State::Idle;
         }
         break;
      }
   }

private:
   enum class State { Idle, LineRecord, InGeometry, XPending };

   // The record's space-separated tokens, the first without the record's
   // header characters. Never empty: the record type is a token.
   static pqvector<pstring> coordinateTokens(const pstring& line, uint64_t header)
   {
      pqvector<pstring> tokens = line.tokenize(' ', true);
      tokens[0] = tokens[0].substr(header);
      return tokens;
   }

   // Point B is read: the geometry's first point becomes A, every later
   // one ends a line from A.
   void takePoint()
   {
      if (m_points++ > 0) {
         m_geometry.push_back(Line(mapPoint(m_a), mapPoint(m_b)));
      }
      m_a = m_b;
   }

   Point2f mapPoint(const NtfPoint& p) const
   {
      return Point2f(p.x / 100.0 + m_map.originX, p.y / 100.0 + m_map.originY);
   }

   void scan(pqvector<pstring> tokens)
   {
      const pstring& last = tokens.tail();
      if (last.length() < 2) {
         throw pstring::exception(pstring::exception::OFFSET_PAST_END);
      }
      // The second-to-last character says whether a continuation follows.
      const bool continues = last.c_str()[last.length() - 2] != '0';
      // The part of a point that the last record broke off goes before
      // this record's first characters: the break may fall anywhere in a
      // coordinate field.
      if (!m_carry.empty()) {
         tokens[0] = m_carry + tokens[0];
         m_carry = pstring();
      }
      size_t k = 0;
      if (m_state == State::XPending) {
         // The record opens with the y of the point whose x ended the last.
         m_b.parse(tokens[0], true);
         takePoint();
         m_state = State::InGeometry;
         k = 1;
      }
      size_t end = tokens.size();
      if (continues && end > k) {
         // A point cut short by the continuation mark is not read yet.
         const pstring body = last.substr(0, last.length() - 2);
         if (!body.empty() && body.length() < 2 * static_cast<uint64_t>(m_b.fieldWidth)) {
            m_carry = body;
            end--;
         }
      }
      for (; k < end; k++) {
         int got = m_b.parse(tokens[k], false);
         if (got == 2) {
            takePoint();
         }
         m_state = got == 1 ? State::XPending : State::InGeometry;
      }
      if (!continues && m_product == NtfProduct::LandLine) {
         m_map.addGeometry(m_layer, m_geometry);
         m_state = State::Idle;
      }
   }

   NtfMap& m_map;
   NtfProduct m_product;
   State m_state = State::Idle;
   int m_layer = -1;
   NtfGeometry m_geometry;
   NtfPoint m_a;
   NtfPoint m_b;
   // The points read of the current geometry, and the characters of a
   // point that a continuation mark cut short.
   int m_points = 0;
   pstring m_carry;
};

void NtfMap::addLayer(int code, const char* name)
{
   if (m_codes.find_index(code) != -1) {
      return;
   }
   push_back(NtfLayer(pstring(name)));
   int64_t position = m_codes.insert_sorted(code, 0);
   m_codeLayers.insert_at(static_cast<size_t>(position), static_cast<int>(size() - 1));
}

int NtfMap::layerOfCode(int code)
{
   int64_t position = m_codes.find_index(code);
   return position == -1 ? -1 : m_codeLayers[static_cast<size_t>(position)];
}

void NtfMap::addGeometry(int layer, NtfGeometry& geometry)
{
   if (layer >= 0 && static_cast<size_t>(layer) < size()) {
      NtfLayer& target = at(static_cast<size_t>(layer));
      const int lines = static_cast<int>(geometry.size());
      target.push_back(geometry);
      lineCount += lines;
      target.lineCount += lines;
      for (size_t i = 0; i < geometry.size(); i++) {
         const Rect2f& box = geometry[i];
         // An extent that touches (0, 0) is still an extent.
         region = regionSet ? unionRect(region, box) : box;
         regionSet = true;
      }
   }
   geometry.clear();
}

void NtfMap::read(const pqvector<std::wstring>& files, Communicator* comm)
{
   clear();
   m_codes.clear();
   m_codeLayers.clear();
   originX = originY = 0;
   region = Rect2f();
   regionSet = false;
   lineCount = 0;
   long long lastCheck = progressTimerValue();

   for (size_t f = 0; f < files.size(); f++) {
      std::unique_ptr<std::ifstream> stream = openInputFile(files[f]);
      if (!stream) {
         continue;
      }
      pstring line;
      NtfProduct product = NtfProduct::None;
      while (product == NtfProduct::None && *stream >> line) {
         if (line.length() > 2 && startsWith(line, "02Land-Line")) {
            product = NtfProduct::LandLine;
         } else if (line.length() > 2 && startsWith(line, "02Meridian")) {
            product = NtfProduct::Meridian;
         }
         pollCancelled(comm, lastCheck);
      }
      if (product == NtfProduct::None) {
         continue;
      }
      if (product == NtfProduct::LandLine) {
         for (const LayerOfCode& layer : landLineLayers) {
            addLayer(layer.code, layer.name);
         }
      } else {
         for (const LayerOfCode& layer : meridianLayers) {
            addLayer(layer.code, layer.name);
         }
      }
      NtfFileReader reader(*this, product);
      while (*stream >> line) {
         reader.record(line);
         pollCancelled(comm, lastCheck);
      }
   }
}
