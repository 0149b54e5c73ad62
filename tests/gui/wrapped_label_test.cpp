// The history window's wrapped labels keep the heights they measured: after
// a new text, a new font or another width they must measure as a plain
// word-wrapped label does.

#include <QFont>
#include <QLabel>
#include <QString>

#include <gtest/gtest.h>

#include "app/history/wrapped_label.h"
#include "gui_fixture.h"

namespace ql {
namespace {

// A label as the wrapped label sets itself up, without its memory.
void MakeLikeWrapped(QLabel& label) {
  label.setTextFormat(Qt::PlainText);
  label.setTextInteractionFlags(Qt::TextSelectableByMouse);
  label.setWordWrap(true);
}

void ExpectSameHeights(const WrappedLabel& wrapped, const QLabel& plain, const QString& what) {
  // More widths than it keeps, asked twice, by turns.
  for (int round = 0; round < 2; ++round) {
    for (const int width : {60, 120, 200, 400, 90, 60}) {
      EXPECT_EQ(wrapped.heightForWidth(width), plain.heightForWidth(width))
          << what.toStdString() << " at " << width << " pixels";
    }
  }
}

TEST(WrappedLabel, MeasuresEachNewTextAndFontAsAPlainLabel) {
  test_support::App();
  WrappedLabel wrapped(nullptr);
  QLabel plain;
  MakeLikeWrapped(plain);
  const QString texts[] = {
      QStringLiteral("Reading the journal..."),
      QStringLiteral("Span shown:\n  2026-12-13 19:59:30.000\n  2026-12-13 20:00:30.000\nCount: 120"),
      QStringLiteral("Not read: the journal is held by another program and cannot be read now"),
      QString(),
      QStringLiteral("Count: 121"),
  };
  for (const QString& text : texts) {
    wrapped.setText(text);
    plain.setText(text);
    ExpectSameHeights(wrapped, plain, text);
  }
  QFont larger = wrapped.font();
  larger.setPixelSize(30);
  wrapped.setFont(larger);
  plain.setFont(larger);
  ExpectSameHeights(wrapped, plain, QStringLiteral("a larger font"));
}

}  // namespace
}  // namespace ql
