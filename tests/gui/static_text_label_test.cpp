// The history window's labels lay each line out once and keep it: after a
// new text, a changed line, a new font or another width they must measure
// as a plain label of the same text does, and show the text they were given.

#include <QFont>
#include <QLabel>
#include <QString>

#include <gtest/gtest.h>

#include "app/history/static_text_label.h"
#include "gui_fixture.h"

namespace ql {
namespace {

const QString kTexts[] = {
    QStringLiteral("Reading the journal..."),
    QStringLiteral("Span shown:\n  2026-12-13 19:59:30.000\n  2026-12-13 20:00:30.000\nCount: 120"),
    // One line changed, the others kept.
    QStringLiteral("Span shown:\n  2026-12-13 19:59:30.000\n  2026-12-13 20:00:31.000\nCount: 121"),
    QStringLiteral("Not read: the journal is held by another program and cannot be read now"),
    QStringLiteral("First\n\nafter an empty line"),
    QString(),
};

TEST(StaticTextLabel, UnwrappedMeasuresAsAPlainLabel) {
  test_support::App();
  StaticTextLabel label(nullptr);
  QLabel plain;
  plain.setTextFormat(Qt::PlainText);
  for (const QString& text : kTexts) {
    label.setText(text);
    plain.setText(text);
    EXPECT_EQ(label.text(), text);
    // Shaped text may round a pixel differently from a label's bounding box.
    EXPECT_NEAR(label.sizeHint().width(), plain.sizeHint().width(), 2) << text.toStdString();
    EXPECT_NEAR(label.sizeHint().height(), plain.sizeHint().height(), 2) << text.toStdString();
  }
}

TEST(StaticTextLabel, WrappedHeightFollowsTextWidthAndFont) {
  test_support::App();
  StaticTextLabel label(nullptr);
  label.setWordWrap(true);
  const int line = label.fontMetrics().height();
  label.setText(kTexts[3]);
  // Narrow, it takes more lines than wide; never less than one line.
  EXPECT_GT(label.heightForWidth(80), label.heightForWidth(800));
  EXPECT_GE(label.heightForWidth(800), line);
  // Asked again at a width it laid out before, it answers the same.
  const int narrow = label.heightForWidth(80);
  label.heightForWidth(800);
  EXPECT_EQ(label.heightForWidth(80), narrow);
  // Four short lines at a wide width: four lines high.
  label.setText(kTexts[1]);
  EXPECT_NEAR(label.heightForWidth(800), 4 * line, 4);
  QFont larger = label.font();
  larger.setPixelSize(30);
  label.setFont(larger);
  EXPECT_GT(label.heightForWidth(800), 4 * line + 20) << "a larger font lays the text out anew";
}

}  // namespace
}  // namespace ql
