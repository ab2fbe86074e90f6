PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'x' WHERE name = 'adviser';
DELETE FROM sqlite_master;
