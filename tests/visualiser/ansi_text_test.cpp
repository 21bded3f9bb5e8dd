// SPDX-License-Identifier: MIT
// DecodeAnsiText: UTF-8 when the whole text is valid UTF-8, else Windows-1252, checked for all 256 codes
// against the C library's own converter.
#include "visualiser/ansi_text.h"

#include <iconv.h>

#include <QTest>
#include <string>

using quirn::DecodeAnsiText;

namespace {

// The code point that glibc's CP1252 converter gives one byte, or -1 where it has none.
int Cp1252ByIconv(unsigned char code) {
  iconv_t converter = iconv_open("UTF-32LE", "CP1252");
  if (converter == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(code)};
  unsigned char out[4] = {};
  char* inPointer = in;
  auto* outPointer = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1;
  std::size_t outLeft = 4;
  std::size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) return -1;
  return out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24;
}

}  // namespace

class TAnsiTextTest : public QObject {
  Q_OBJECT

 private slots:
  void everySingleByteIsWindows1252();
  void decodes_data();
  void decodes();
};

void TAnsiTextTest::everySingleByteIsWindows1252() {
  for (int code = 0x80; code <= 0xFF; ++code) {  // 0x00..0x7F are ASCII, and valid UTF-8
    auto byte = static_cast<unsigned char>(code);
    int expected = Cp1252ByIconv(byte);
    QVERIFY2(expected != -2, "the C library has no CP1252 converter");
    // The five codes that Windows-1252 leaves undefined stay the C1 controls of the same number.
    if (expected == -1) expected = code;
    QString decoded = DecodeAnsiText(std::string(1, static_cast<char>(byte)));
    QCOMPARE(decoded.size(), 1);
    QCOMPARE(static_cast<int>(decoded.at(0).unicode()), expected);
  }
}

void TAnsiTextTest::decodes_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("ASCII") << QByteArray("plain text, 42") << "plain text, 42";
  QTest::newRow("empty") << QByteArray() << "";
  QTest::newRow("valid UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f \xe2\x82\xac") << u"grüß €"_qs;
  QTest::newRow("Windows-1252 euro and quotes") << QByteArray("\x80 \x93x\x94") << u"€ “x”"_qs;
  QTest::newRow("one bad byte makes the whole line Windows-1252")
      << QByteArray("\xc3\xa9t\xe9") << u"Ã©té"_qs;
  QTest::newRow("a truncated UTF-8 sequence") << QByteArray("caf\xc3") << u"cafÃ"_qs;
  QTest::newRow("an overlong encoding is not UTF-8") << QByteArray("\xc0\xaf") << u"À¯"_qs;
  QTest::newRow("an encoded surrogate is not UTF-8") << QByteArray("\xed\xa0\x80") << u"í\u00a0€"_qs;
  QTest::newRow("a byte-order mark is kept") << QByteArray("\xef\xbb\xbfx") << u"\ufeffx"_qs;
}

void TAnsiTextTest::decodes() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QCOMPARE(DecodeAnsiText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))), text);
}

QTEST_APPLESS_MAIN(TAnsiTextTest)
#include "ansi_text_test.moc"
