SELECT * FROM sqlite_dbpage; UPDATE sqlite_dbpage SET data = zeroblob(4096) WHERE pgno = 1;
