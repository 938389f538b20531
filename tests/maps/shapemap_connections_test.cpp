/*
 * Exercises the connections between shapes: undirected joins and separations, directed segment
 * links, their binary form, rebuilding from geometry, import of unlinks, and drawing. Connector
 * lists hold what is connected now, while links and unlinks record where that differs from the
 * geometry, so joining and separating must keep lists, pairs and the "Connectivity" column in
 * step. Several tests edit the lists directly or clear links to imitate geometric connections,
 * because separating a pair acts differently when a link exists for it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/binaryio.h"
#include "shapemap_test_helpers.h"

using namespace shapetest;

namespace {

// A graph map of separate horizontal lines at y = 1, 3, 5, ... built by the
// batch builder, so no connection and no "Connectivity" column exist yet.
struct Graph
{
   ShapeMap map{"axial", 32};
   explicit Graph(int lines)
   {
      map.hasGraph = 1;
      Builder build{map};
      for (int i = 0; i < lines; i++) {
         build.add({Point2f(0, 1 + 2 * i), Point2f(10, 1 + 2 * i)});
      }
      map.commitShapes();
   }
   // Returns -99 when the column does not exist, which keeps that case apart from the -1 of a row
   // that has no count yet.
   float connectivity(int row)
   {
      int c = map.attributes.getColumnIndex("Connectivity");
      return c == -1 ? -99.0f : map.attributes.getValue(row, c);
   }
};
} // namespace

TEST(ShapeConnections, JoiningAddsLinkAndCountsBothShapesOnce)
{
   Graph g(6);
   EXPECT_FALSE(g.map.connectUndirected(3, 3, false));
   // The first join creates the "Connectivity" column. The pair is stored with the smaller index
   // first, so joining 5 to 2 gives {2, 5}.
   EXPECT_TRUE(g.map.connectUndirected(5, 2, false));
   EXPECT_EQ(pairsOf(g.map.links), (std::vector<std::pair<int, int>>{{2, 5}}));
   EXPECT_EQ(toStd(g.map.connectors[2].connections), std::vector<int>{5});
   EXPECT_EQ(toStd(g.map.connectors[5].connections), std::vector<int>{2});
   EXPECT_EQ(g.connectivity(2), 1.0f);
   EXPECT_EQ(g.connectivity(5), 1.0f);
   // Rows that took no part in a join keep -1, not 0.
   EXPECT_EQ(g.connectivity(0), -1.0f);
   int c = g.map.attributes.getColumnIndex("Connectivity");
   EXPECT_TRUE(g.map.attributes.getColumn(c).locked);
   checkInvariants(g.map, "joined");

   // A redundant join changes nothing, either way round.
   EXPECT_FALSE(g.map.connectUndirected(2, 5, true));
   EXPECT_FALSE(g.map.connectUndirected(5, 2, true));
   EXPECT_EQ(g.map.links.size(), 1u);
   EXPECT_EQ(g.connectivity(2), 1.0f);
   // Indices outside the map are refused.
   EXPECT_FALSE(g.map.connectUndirected(2, 6, false));
   EXPECT_FALSE(g.map.disconnect(-1, 2, false));
}

TEST(ShapeConnections, LinksAndUnlinksCancelEachOther)
{
   Graph g(4);
   // This join also brings the "Connectivity" column into being. Without that column, separating a
   // pair would record an unlink and leave the connector lists as they are.
   ASSERT_TRUE(g.map.connectUndirected(0, 1, false));
   // Separating a linked pair removes the link and adds no unlink.
   EXPECT_TRUE(g.map.disconnect(1, 0, false));
   EXPECT_EQ(g.map.links.size(), 0u);
   EXPECT_EQ(g.map.unlinks.size(), 0u);
   EXPECT_EQ(g.map.connectors[0].connections.size(), 0u);
   // The count drops back to 0 and not to -1, since the row has been counted before.
   EXPECT_EQ(g.connectivity(0), 0.0f);
   checkInvariants(g.map, "unjoined");

   // A geometric connection made by hand through the lists, then unlinked
   // and joined again.
   g.map.connectors[2].connections.insert_sorted(3, 0);
   g.map.connectors[3].connections.insert_sorted(2, 0);
   EXPECT_FALSE(g.map.disconnect(2, 1, false));
   EXPECT_TRUE(g.map.disconnect(3, 2, false));
   // There is no link to take away, so the separation is recorded as an unlink. Joining the pair
   // again cancels it and adds no link.
   EXPECT_EQ(pairsOf(g.map.unlinks), (std::vector<std::pair<int, int>>{{2, 3}}));
   EXPECT_FALSE(g.map.disconnect(3, 2, false));
   EXPECT_TRUE(g.map.connectUndirected(2, 3, false));
   EXPECT_EQ(g.map.unlinks.size(), 0u);
   EXPECT_EQ(g.map.links.size(), 0u);
   EXPECT_EQ(toStd(g.map.connectors[2].connections), std::vector<int>{3});
   checkInvariants(g.map, "rejoined");
}

TEST(ShapeConnections, SeparatingWithoutConnectivityColumnOnlyRecordsUnlink)
{
   Graph g(3);
   g.map.connectors[0].connections.insert_sorted(1, 0);
   g.map.connectors[1].connections.insert_sorted(0, 0);
   EXPECT_TRUE(g.map.disconnect(0, 1, true));
   EXPECT_EQ(pairsOf(g.map.unlinks), (std::vector<std::pair<int, int>>{{0, 1}}));
   // The lists still show the connection although the call returned true and recorded the unlink.
   EXPECT_EQ(toStd(g.map.connectors[0].connections), std::vector<int>{1});
   EXPECT_EQ(g.map.attributes.getColumnIndex("Connectivity"), -1);
}

TEST(ShapeConnections, ConnectorIteratesInFourModes)
{
   ShapeMap map("segments", 64);
   map.hasGraph = 1;
   Builder build{map};
   for (int i = 0; i < 10; i++) {
      build.add({Point2f(i, 0), Point2f(i, 1)});
   }
   map.commitShapes();
   // The direction given for the first segment picks its list: -1 files the link under the back
   // links, 1 under the forward links. The direction given for the other segment is the one
   // reported later.
   ASSERT_TRUE(map.connectDirected(0, -1, 8, 1, 0.5f));
   ASSERT_TRUE(map.connectDirected(0, -1, 3, -1, 0.25f));
   ASSERT_TRUE(map.connectDirected(0, 1, 5, 1, 2.0f));
   // A second link to segment 5 on the same side returns true but does not replace the first, so
   // direction 1 and weight 2.0 remain.
   ASSERT_TRUE(map.connectDirected(0, 1, 5, -1, 7.0f));

   Connector& c = map.connectors[0];
   struct Case
   {
      int mode;
      std::vector<int> refs;
      std::vector<int> dirs;
      std::vector<float> weights;
   };
   // Mode 1 walks the back links and then the forward links, mode 2 the forward links alone and
   // mode 3 the back links alone. Within a list the order is by reference, so 3 comes before 8
   // although it was added later.
   const Case cases[] = {
       {1, {3, 8, 5}, {-1, 1, 1}, {0.25f, 0.5f, 2.0f}},
       {2, {5}, {1}, {2.0f}},
       {3, {3, 8}, {-1, 1}, {0.25f, 0.5f}},
       {0, {}, {}, {}},
   };
   for (const Case& k : cases) {
      SCOPED_TRACE(k.mode);
      EXPECT_EQ(c.getConnectedCount(k.mode), static_cast<int>(k.refs.size()));
      std::vector<int> refs, dirs;
      std::vector<float> weights;
      // The previous pass leaves the cursor at -1, so it has to be reset for each mode.
      c.cursor = 0;
      // getConnectedRef does not advance, so reference, direction and weight all refer to the same
      // link until the cursor is raised. Past the end it returns -1 and sets the cursor to -1,
      // after which direction and weight are 0.
      for (int r = c.getConnectedRef(k.mode); r != -1; r = c.getConnectedRef(k.mode)) {
         refs.push_back(r);
         dirs.push_back(c.getConnectionDirection(k.mode));
         weights.push_back(c.getConnectionWeight(k.mode));
         c.cursor++;
      }
      EXPECT_EQ(refs, k.refs);
      EXPECT_EQ(dirs, k.dirs);
      EXPECT_EQ(weights, k.weights);
      EXPECT_EQ(c.cursor, -1);
      EXPECT_EQ(c.getConnectionDirection(k.mode), 0);
      EXPECT_EQ(c.getConnectionWeight(k.mode), 0.0f);
   }
   EXPECT_EQ(c.getConnectedCount(7), 0);

   // The repeated link to segment 5 counted once in both columns.
   int conn = map.attributes.getColumnIndex("Connectivity");
   int weighted = map.attributes.getColumnIndex("Weighted Connectivity");
   ASSERT_NE(weighted, -1);
   EXPECT_EQ(map.attributes.getValue(0, conn), 3.0f);
   // The sum is 0.5 + 0.25 + 2.0. The weight 7.0 of the repeated link is left out.
   EXPECT_EQ(map.attributes.getValue(0, weighted), 2.75f);
   EXPECT_TRUE(map.attributes.getColumn(weighted).locked);
}

TEST(ShapeConnections, ConnectorBinaryFormByVersion)
{
   Connector c;
   c.connections.push_back(2);
   c.connections.push_back(7);
   c.sourceLine = 12;
   keyvaluepair<SegmentRef, float> link;
   link.key = SegmentRef(-1, 4);
   link.value = 1.5f;
   c.forwardLinks.push_back(link);
   link.key = SegmentRef(1, 9);
   link.value = 0.5f;
   c.backLinks.push_back(link);
   std::stringstream ss;
   c.write(ss);
   const std::string bytes = ss.str();
   // In order: the count and two connections, the source line, then the forward and the back
   // links, each with a count and one link of 12 bytes, 48 bytes in all.
   EXPECT_EQ(bytes.size(), 4u + 8 + 4 + 4 + 12 + 4 + 12);
   // The first forward link starts at byte 20. Its direction -1 takes one byte, followed by three
   // zero bytes that align the reference.
   EXPECT_EQ(bytes.substr(20, 4), std::string("\xff\0\0\0", 4));

   Connector back;
   back.read(ss, 440);
   std::stringstream again;
   back.write(again);
   EXPECT_EQ(again.str(), bytes);
   EXPECT_EQ(back.sourceLine, 12);

   // Version 190: forward links but no back links; version 180 has
   // neither, and a second list only where the caller takes one.
   std::stringstream v190(bytes.substr(0, bytes.size() - 16));
   Connector old;
   old.read(v190, 190);
   EXPECT_EQ(old.forwardLinks.size(), 1u);
   EXPECT_EQ(old.backLinks.size(), 0u);
   std::stringstream v180;
   binaryio::write<uint32_t>(v180, 1);
   binaryio::write<int32_t>(v180, 3);
   binaryio::write<uint32_t>(v180, 2);
   binaryio::write<int32_t>(v180, 5);
   binaryio::write<int32_t>(v180, 6);
   pvector<int> second;
   Connector older;
   older.read(v180, 180, &second);
   EXPECT_EQ(toStd(older.connections), std::vector<int>{3});
   EXPECT_EQ(toStd(second), (std::vector<int>{5, 6}));
   // Version 180 holds no source line, so the field stays at -1.
   EXPECT_EQ(older.sourceLine, -1);

   for (size_t cut = 0; cut < bytes.size(); cut++) {
      std::stringstream shortStream(bytes.substr(0, cut));
      Connector broken;
      try {
         broken.read(shortStream, 440);
         ADD_FAILURE() << "cut at " << cut << " read as success";
      } catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), 2);
      }
   }
}

TEST(ShapeConnections, RebuildingFromGeometryLeavesOnlyConnectivity)
{
   ShapeMap map("axial", 32);
   map.hasGraph = 1;
   Builder build{map};
   build.add({Point2f(0, 0), Point2f(10, 10)});
   build.add({Point2f(0, 10), Point2f(10, 0)});
   build.add({Point2f(20, 0), Point2f(20, 10)});
   map.commitShapes();
   for (int i = 0; i < 10; i++) {
      map.attributes.insertColumn(pstring(i, "col %d"));
   }
   // Adds a link with no crossing behind it. The rebuild must discard it, because shape 2 lies
   // apart at x = 20, and shape 0 keeps just its crossing with shape 1.
   map.connectUndirected(0, 2, false);
   map.makeAllConnections();
   EXPECT_EQ(map.attributes.getColumnCount(), 1);
   EXPECT_EQ(str(map.attributes.getColumnName(0)), "Connectivity");
   EXPECT_EQ(map.displayedAttribute, 0);
   EXPECT_EQ(map.attributes.getDisplayColumn(), 0);
   EXPECT_EQ(map.links.size(), 0u);
   EXPECT_EQ(toStd(map.connectors[0].connections), std::vector<int>{1});
   EXPECT_EQ(map.connectors[2].connections.size(), 0u);
   EXPECT_EQ(map.attributes.getValue(0, 0), 1.0f);
   EXPECT_EQ(map.attributes.getValue(2, 0), 0.0f);
   checkInvariants(map, "rebuilt");

   // A map that is not set up as a graph must keep its columns when the same call is made.
   ShapeMap plain("data", 2);
   plain.addPointShape(Point2f(1, 1), false);
   plain.attributes.insertColumn("kept");
   plain.makeAllConnections();
   EXPECT_EQ(plain.attributes.getColumnCount(), 1);
}

TEST(ShapeConnections, UnlinkFilesSeparateShapesByIndexOrKey)
{
   Graph g(12);
   for (int i = 0; i + 1 < 12; i++) {
      g.map.connectUndirected(i, i + 1, false);
   }
   // Clearing the links but not the connector lists makes the chain look geometric. Otherwise the
   // import would merely remove links and add no unlinks.
   g.map.links.clear();
   g.map.connectUndirected(4, 9, false);
   g.map.links.clear();

   // Just 4 and 9 name a connected pair. The heading, the blank line and the pairs with indices 40
   // and -2 leave no unlink, and the import still succeeds.
   std::stringstream unreadable("first\tsecond\n4\t9\n\n3\t40\n-2\t5\n");
   EXPECT_TRUE(g.map.importUnlinks(unreadable, -1));
   EXPECT_EQ(pairsOf(g.map.unlinks), (std::vector<std::pair<int, int>>{{4, 9}}));
   EXPECT_EQ(g.map.connectors[4].connections.find_index(9), -1);
   checkInvariants(g.map, "imported");

   // A single-field line anywhere makes the whole import fail untouched.
   std::stringstream broken("1\t2\nlonely\n");
   EXPECT_FALSE(g.map.importUnlinks(broken, -1));
   EXPECT_EQ(g.map.unlinks.size(), 1u);

   // By a key column: values 100 + index; 555 matches no row.
   int key = g.map.attributes.insertColumn("key");
   for (int i = 0; i < 12; i++) {
      g.map.attributes.setValue(i, key, 100.0f + i);
   }
   std::stringstream noColumn("1\t2\n");
   EXPECT_FALSE(g.map.importUnlinks(noColumn, key + 5));
   EXPECT_EQ(g.map.unlinks.size(), 1u);
   // Key 101 is row 1 and 102 is row 2, so that pair is separated. The line with 555 is passed
   // over without failing the import, and shape 3 keeps its connection to 2.
   std::stringstream keyed("Ref\tRef2\n101\t102\n555\t103\n");
   EXPECT_TRUE(g.map.importUnlinks(keyed, key));
   EXPECT_EQ(pairsOf(g.map.unlinks), (std::vector<std::pair<int, int>>{{1, 2}, {4, 9}}));
   EXPECT_NE(g.map.connectors[3].connections.find_index(2), -1);
   checkInvariants(g.map, "keyed");
}

TEST(ShapeConnections, JoinAndUnjoinAtPointNeedOneSelectedShape)
{
   Graph g(3);
   EXPECT_FALSE(g.map.joinAtPoint(Point2f(5, 5)));
   // Over nothing: refused, and the selection stays.
   g.map.selectShapes(ints({0}), false);
   EXPECT_FALSE(g.map.joinAtPoint(Point2f(5, 2.0)));
   EXPECT_TRUE(g.map.hasSelection);
   EXPECT_TRUE(g.map.joinAtPoint(Point2f(5, 4.9)));
   EXPECT_FALSE(g.map.hasSelection);
   EXPECT_EQ(pairsOf(g.map.links), (std::vector<std::pair<int, int>>{{0, 2}}));
   g.map.selectShapes(ints({2}), false);
   EXPECT_TRUE(g.map.unjoinAtPoint(Point2f(5, 1.05)));
   EXPECT_EQ(g.map.links.size(), 0u);
   checkInvariants(g.map, "after point joins");
}

TEST(ShapeConnections, LinksAndUnlinksAreDrawnAtCentroidsAndCrossings)
{
   ShapeMap map("axial", 32);
   map.hasGraph = 1;
   map.editable = 1;
   map.addLineShape(Line(Point2f(0, 0), Point2f(10, 10)), true, false);
   map.addLineShape(Line(Point2f(0, 10), Point2f(10, 0)), true, false);
   map.addLineShape(Line(Point2f(20, 0), Point2f(20, 8)), true, false);
   ASSERT_EQ(toStd(map.connectors[0].connections), std::vector<int>{1});
   ASSERT_TRUE(map.connectUndirected(0, 2, false));
   ASSERT_TRUE(map.disconnect(0, 1, false));
   map.setDrawingRegion(map.region);
   ASSERT_TRUE(map.nextLinkLine());
   Line l = map.getLinkLine();
   // A link runs between the centroids of its shapes, here the midpoints (5, 5) and (20, 4). An
   // unlink is drawn where the two lines cross.
   EXPECT_EQ(l.start(), Point2f(5, 5));
   EXPECT_EQ(l.end(), Point2f(20, 4));
   EXPECT_FALSE(map.nextLinkLine());
   // Asking again after the end stays false, and the getters then return a line of zero length and
   // the point (0, 0).
   EXPECT_FALSE(map.nextLinkLine());
   EXPECT_EQ(map.getLinkLine().length(), 0.0);
   ASSERT_TRUE(map.nextUnlinkPoint());
   Point2f u = map.getUnlinkPoint();
   EXPECT_NEAR(u.x, 5.0, 1e-12);
   EXPECT_NEAR(u.y, 5.0, 1e-12);
   EXPECT_FALSE(map.nextUnlinkPoint());
   EXPECT_EQ(map.getUnlinkPoint(), Point2f(0, 0));
}
