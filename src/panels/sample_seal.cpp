#include "panels/sample_seal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include "rules/error.h"
#include "rules/png_codec.h"

namespace vardelle {

namespace {

const QColor kSealRed(255, 0, 0, 255);

QString to_qstring(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::optional<std::filesystem::path> find_in_folders(
    const std::string& name, const std::vector<std::filesystem::path>& folders) {
  namespace fs = std::filesystem;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (same_name_ignoring_case(it->path().filename().string(), name)) {
        return it->path();
      }
    }
  }
  return std::nullopt;
}

QRawFont load_font_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    return {};
  }
  return QRawFont(to_qstring(file), kSampleSealFontPixels);
}

// A font can letter a text only with a real glyph for every character; glyph 0 is the
// "missing" box.
bool has_every_glyph(const QRawFont& font, const QString& text) {
  if (!font.isValid()) {
    return false;
  }
  for (const uint ch : text.toUcs4()) {
    if (!font.supportsCharacter(ch)) {
      return false;
    }
  }
  return !font.glyphIndexesForString(text).contains(0);
}

// An installed family in the weight of the font it stands in for (the bold DejaVu Sans taken on
// Linux gets a bold Chinese face where one is installed).
QRawFont installed_font(const QString& family, int weight) {
  QFont font(family);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setPixelSize(static_cast<int>(kSampleSealFontPixels));
  font.setStyleStrategy(QFont::NoFontMerging);
  return QRawFont::fromFont(font);
}

std::vector<std::filesystem::path> system_font_folders() {
  std::vector<std::filesystem::path> folders;
#ifdef _WIN32
  if (const char* windir = std::getenv("WINDIR")) {
    folders.push_back(std::filesystem::path(windir) / "Fonts");
  }
#endif
  for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::FontsLocation)) {
    folders.emplace_back(folder.toStdU16String());
  }
  for (const QString& folder :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    folders.emplace_back((folder + "/fonts").toStdU16String());
  }
  return folders;
}

// The ink of the lettering with its reference point (the left end of the ascender line) at
// the origin, and the glyph run that draws it there.
struct LaidOutText {
  QRectF ink;
  QGlyphRun run;
};

LaidOutText lay_out(const SealLettering& lettering) {
  const QList<quint32> glyphs = lettering.font.glyphIndexesForString(lettering.text);
  const QList<QPointF> advances = lettering.font.advancesForGlyphIndexes(
      glyphs, QRawFont::SeparateAdvances | QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
  QList<QPointF> positions;
  QRectF ink;
  QPointF pen(0, lettering.font.ascent());
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    positions.push_back(pen);
    ink |= lettering.font.pathForGlyph(glyphs[i]).boundingRect().translated(pen);
    pen += advances.value(i);
  }
  QGlyphRun run;
  run.setRawFont(lettering.font);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  return {ink, run};
}

}  // namespace

SealFontSearch default_seal_font_search() {
  SealFontSearch search;
  search.files = {
      "C:/Windows/Fonts/msyh.ttc",
      "C:/Windows/Fonts/simhei.ttf",
      "C:/Windows/Fonts/simsun.ttc",
      "C:/Windows/Fonts/arial.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
  };
  search.bare_names = {"arial.ttf", "simsun.ttc"};
  search.font_folders = system_font_folders();
  // Several CJK families cover these characters; the Simplified Chinese designs come first so
  // the seal does not read in Japanese or Korean letterforms.
  QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  std::stable_partition(families.begin(), families.end(),
                        [](const QString& family) { return family.endsWith(" SC"); });
  search.fallback_families = families;
  return search;
}

QRawFont find_seal_font(const SealFontSearch& search) {
  for (const std::filesystem::path& file : search.files) {
    if (QRawFont font = load_font_file(file); font.isValid()) {
      return font;
    }
  }
  for (const std::string& name : search.bare_names) {
    if (const auto file = find_in_folders(name, search.font_folders)) {
      if (QRawFont font = load_font_file(*file); font.isValid()) {
        return font;
      }
    }
  }
  QFont font = QGuiApplication::font();
  font.setPixelSize(static_cast<int>(kSampleSealFontPixels));
  return QRawFont::fromFont(font);
}

std::optional<SealLettering> choose_lettering(const QRawFont& font,
                                              const QStringList& fallback_families) {
  for (const QString& text : {QStringLiteral("示例印章"), QStringLiteral("SAMPLE")}) {
    if (has_every_glyph(font, text)) {
      return SealLettering{text, font};
    }
    for (const QString& family : fallback_families) {
      if (QRawFont fallback = installed_font(family, font.weight());
          has_every_glyph(fallback, text)) {
        return SealLettering{text, fallback};
      }
    }
  }
  return std::nullopt;
}

Raster draw_sample_seal(const SealFontSearch& search) {
  QImage canvas(kSampleSealSide, kSampleSealSide, QImage::Format_RGBA8888_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double kRingWidth = 8;
    painter.setPen(QPen(kSealRed, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path: inset by half its width so the ring's outer edge lies on
    // the box (10, 10)-(190, 190).
    painter.drawEllipse(
        QRectF(10, 10, 180, 180)
            .adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2));

    if (const auto lettering = choose_lettering(find_seal_font(search), search.fallback_families)) {
      const LaidOutText laid_out = lay_out(*lettering);
      if (!laid_out.ink.isEmpty()) {
        // Centred by the ink box's size only: its left and top offsets are not subtracted, so
        // the ink sits that far right of and below the exact centre.
        const QPointF origin((kSampleSealSide - laid_out.ink.width()) / 2,
                             (kSampleSealSide - laid_out.ink.height()) / 2);
        painter.setPen(kSealRed);
        painter.drawGlyphRun(origin, laid_out.run);
      }
    }
  }

  const QImage straight = canvas.convertToFormat(QImage::Format_RGBA8888);
  Raster seal(kSampleSealSide, kSampleSealSide);
  for (int y = 0; y < kSampleSealSide; ++y) {
    std::memcpy(seal.pixel(0, y), straight.constScanLine(y), std::size_t(kSampleSealSide) * 4);
    for (int x = 0; x < kSampleSealSide; ++x) {
      std::uint8_t* p = seal.pixel(x, y);
      if (p[3] == 0) {
        p[0] = p[1] = p[2] = 255;  // the canvas's own transparent white
      }
    }
  }
  return seal;
}

Raster draw_sample_seal() {
  return draw_sample_seal(default_seal_font_search());
}

Raster load_seal_image(const std::filesystem::path& file) {
  QImageReader reader(to_qstring(file));
  const QImage decoded = reader.read();
  if (decoded.isNull()) {
    throw Error(reader.errorString().toStdString());
  }
  const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
  Raster image(rgba.width(), rgba.height());
  for (int y = 0; y < rgba.height(); ++y) {
    std::memcpy(image.pixel(0, y), rgba.constScanLine(y), std::size_t(rgba.width()) * 4);
  }
  return image;
}

std::optional<Raster> load_png_seal(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  // A read that fails part-way leaves data that does not decode.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  try {
    return decode_png(bytes);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace vardelle
