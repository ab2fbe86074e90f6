// marvolt-icons LOGO NAME OUTDIR SIZE...: the logo as square icons of the given sizes, written as
// OUTDIR/<size>x<size>/apps/NAME.png, the layout of an icon theme. Run during the build.
#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: marvolt-icons LOGO NAME OUTDIR SIZE...\n", stderr);
    return 2;
  }
  const QImage logo =
      QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
  if (logo.isNull()) {
    std::fprintf(stderr, "marvolt-icons: cannot read %s\n", argv[1]);
    return 1;
  }
  // Icons are square: the logo centred on a transparent square of its larger side (copy() fills
  // what lies outside the picture with zeros, transparent in this format).
  const int side = std::max(logo.width(), logo.height());
  const QImage square =
      logo.copy((logo.width() - side) / 2, (logo.height() - side) / 2, side, side);

  const QString name = QString::fromLocal8Bit(argv[2]);
  const QDir out(QString::fromLocal8Bit(argv[3]));
  for (int i = 4; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString path = out.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (size <= 0 || !out.mkpath(folder) ||
        !square.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
             .save(path, "PNG")) {
      std::fprintf(stderr, "marvolt-icons: cannot write the %s icon\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
