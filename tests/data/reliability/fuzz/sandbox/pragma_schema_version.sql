PRAGMA schema_version = 1;
