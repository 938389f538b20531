#include <vector>

#include <QDirIterator>
#include <QImage>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

namespace {

struct Picture
{
   QString path;
   int size;
};

QString numbered(const char* stem, int i)
{
   return QString(stem).arg(i);
}

// Every picture the menus, tool bars, lists, views and cursors ask for.
std::vector<Picture> namedPictures()
{
   std::vector<Picture> pictures = {{":/images/new.png", 32},
                                    {":/images/open.png", 32},
                                    {":/images/save.png", 32},
                                    {":/images/down.png", 22}};
   const struct
   {
      const char* stem;
      int first, last, size;
   } families[] = {{":/images/win/b-1-%1.png", 1, 19, 16}, {":/images/win/b-4-%1.png", 1, 11, 16},
                   {":/images/win/b-5-%1.png", 1, 22, 16}, {":/images/win/b-7-%1.png", 1, 5, 16},
                   {":/images/cur/cur0000%1.png", 1, 9, 32}, {":/images/cur/icon-1-%1.png", 2, 5, 32}};
   for (const auto& family : families) {
      for (int i = family.first; i <= family.last; ++i) {
         pictures.push_back({numbered(family.stem, i), family.size});
      }
   }
   return pictures;
}

int opaquePixels(const QImage& image, QRect within)
{
   int count = 0;
   within &= image.rect();
   for (int y = within.top(); y <= within.bottom(); ++y) {
      for (int x = within.left(); x <= within.right(); ++x) {
         count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
      }
   }
   return count;
}

TEST(Resources, EveryNamedPictureIsEmbeddedAtItsSizeAndShowsSomething)
{
   for (const Picture& picture : namedPictures()) {
      SCOPED_TRACE(picture.path.toStdString());
      const QImage image(picture.path);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.size(), QSize(picture.size, picture.size));
      // Drawn, not a blank square: a fair share of the pixels is covered.
      EXPECT_GT(opaquePixels(image, image.rect()), picture.size * picture.size / 10);
   }
}

TEST(Resources, NothingIsEmbeddedThatTheProgramDoesNotName)
{
   QSet<QString> named;
   for (const Picture& picture : namedPictures()) {
      named.insert(picture.path);
   }
   QDirIterator it(":/images", QDirIterator::Subdirectories);
   int files = 0;
   while (it.hasNext()) {
      const QString path = it.next();
      if (it.fileInfo().isFile()) {
         ++files;
         EXPECT_TRUE(named.contains(path)) << path.toStdString();
      }
   }
   EXPECT_EQ(files, named.size());
}

// A mode button shows its family's second image after the second action is
// chosen; the two must be told apart at a glance.
TEST(Resources, TheTwoImagesOfEachModeButtonDiffer)
{
   const int pairs[][2] = {{3, 4}, {10, 11}, {12, 13}, {16, 17}};
   for (const auto& pair : pairs) {
      const QImage first(numbered(":/images/win/b-5-%1.png", pair[0]));
      const QImage second(numbered(":/images/win/b-5-%1.png", pair[1]));
      EXPECT_NE(first, second) << pair[0] << " and " << pair[1];
   }
}

// The view places every cursor with its hot spot at the image centre, so
// what the cursor points with (the pencil's point, the paint, the lens,
// the fingertip) must be drawn there, and the ground around it left clear.
TEST(Resources, EveryCursorIsDrawnAtItsCentreOnAClearGround)
{
   for (int i = 1; i <= 9; ++i) {
      const QImage cursor(numbered(":/images/cur/cur0000%1.png", i));
      ASSERT_FALSE(cursor.isNull()) << i;
      const QPoint centre(cursor.width() / 2, cursor.height() / 2);
      EXPECT_GT(opaquePixels(cursor, QRect(centre - QPoint(2, 2), QSize(5, 5))), 0) << "cursor " << i;
      EXPECT_TRUE(cursor.hasAlphaChannel()) << i;
      EXPECT_LT(opaquePixels(cursor, cursor.rect()), cursor.width() * cursor.height() / 2) << i;
   }
}

} // namespace

int main(int argc, char** argv)
{
   Q_INIT_RESOURCE(quelvanor);
   ::testing::InitGoogleTest(&argc, argv);
   return RUN_ALL_TESTS();
}
