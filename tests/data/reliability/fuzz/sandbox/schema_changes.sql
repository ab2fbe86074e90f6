CREATE TABLE service (id INTEGER PRIMARY KEY, what TEXT);
ALTER TABLE adviser ADD COLUMN phone TEXT; ALTER TABLE adviser_log RENAME TO log2;
CREATE INDEX a_name ON adviser (name); DROP VIEW advisers; DROP TRIGGER adviser_logged;
DROP TABLE service; ANALYZE; REINDEX;
