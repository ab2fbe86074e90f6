PRAGMA wal_autocheckpoint = 3;
