// marvolt-icons LOGO NAME OUTDIR SIZE...: the logo as square icons of the given sizes, written as
// OUTDIR/<size>x<size>/apps/NAME.png, the layout of an icon theme.
// marvolt-icons --ico LOGO FILE SIZE...: the same sizes in one Windows icon file.
// Run during the build.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Icons are square: the logo centred on a transparent square of its larger side (copy() fills
// what lies outside the picture with zeros, transparent in this format).
QImage squareLogo(const char* path) {
  const QImage logo = QImage(QString::fromLocal8Bit(path)).convertToFormat(QImage::Format_ARGB32);
  if (logo.isNull()) return logo;
  const int side = std::max(logo.width(), logo.height());
  return logo.copy((logo.width() - side) / 2, (logo.height() - side) / 2, side, side);
}

QImage scaled(const QImage& square, int size) {
  return square.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray& out, quint16 value) {
  const quint16 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void put32(QByteArray& out, quint32 value) {
  const quint32 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

// The largest size goes as PNG, as Windows wants it; the small ones as bitmaps, which every reader
// of icon files (the installer builder's too) takes.
QByteArray iconImage(const QImage& image) {
  QByteArray data;
  if (image.width() >= 256) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
  }
  const int size = image.width();
  const int maskStride = ((size + 31) / 32) * 4;
  put32(data, 40);
  put32(data, size);
  put32(data, size * 2);  // the colour rows and the mask rows
  put16(data, 1);
  put16(data, 32);
  for (int i = 0; i < 6; ++i) put32(data, 0);
  // Rows from the bottom up; ARGB32 held in little-endian order is the bitmap's BGRA.
  for (int y = size - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    for (int x = 0; x < size; ++x) put32(data, row[x]);
  }
  // The alpha channel decides; an all-clear mask leaves every pixel to it.
  data.append(QByteArray(maskStride * size, '\0'));
  return data;
}

int writeIco(const QImage& square, const QString& path, const std::vector<int>& sizes) {
  std::vector<QByteArray> images;
  for (int size : sizes) images.push_back(iconImage(scaled(square, size)));
  QByteArray out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<quint16>(images.size()));
  quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = sizes[i];
    out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
    out.append(static_cast<char>(size >= 256 ? 0 : size));
    out.append(2, '\0');
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<quint32>(images[i].size()));
    put32(out, offset);
    offset += static_cast<quint32>(images[i].size());
  }
  for (const QByteArray& image : images) out.append(image);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
    std::fprintf(stderr, "marvolt-icons: cannot write %s\n", qPrintable(path));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ico = argc > 1 && QByteArray(argv[1]) == "--ico";
  if (argc < 5) {
    std::fputs(
        "usage: marvolt-icons LOGO NAME OUTDIR SIZE...\n"
        "       marvolt-icons --ico LOGO FILE SIZE...\n",
        stderr);
    return 2;
  }
  const char* logo = argv[ico ? 2 : 1];
  const QImage square = squareLogo(logo);
  if (square.isNull()) {
    std::fprintf(stderr, "marvolt-icons: cannot read %s\n", logo);
    return 1;
  }

  std::vector<int> sizes;
  for (int i = 4; i < argc; ++i) {
    sizes.push_back(std::atoi(argv[i]));
    if (sizes.back() <= 0 || sizes.back() > 256) {
      std::fprintf(stderr, "marvolt-icons: no icon of size %s\n", argv[i]);
      return 1;
    }
  }
  if (ico) return writeIco(square, QString::fromLocal8Bit(argv[3]), sizes);

  const QString name = QString::fromLocal8Bit(argv[2]);
  const QDir out(QString::fromLocal8Bit(argv[3]));
  for (int size : sizes) {
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString path = out.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (!out.mkpath(folder) || !scaled(square, size).save(path, "PNG")) {
      std::fprintf(stderr, "marvolt-icons: cannot write the %d icon\n", size);
      return 1;
    }
  }
  return 0;
}
