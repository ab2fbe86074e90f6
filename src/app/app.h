#pragma once

#include <QApplication>

#include <SQLiteCpp/Database.h>

#include <memory>

// The application object: owns the one connection to the Marvolt database.
class App : public QApplication {
  Q_OBJECT

 public:
  App(int& argc, char** argv);
  ~App() override;

  static App* instance() { return static_cast<App*>(QCoreApplication::instance()); }

  // Absent until a load start reaches the database; replaced by each later one.
  std::unique_ptr<SQLite::Database> dbmarvolt;
};
