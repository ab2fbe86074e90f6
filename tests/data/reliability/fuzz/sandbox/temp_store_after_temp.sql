CREATE TEMP TABLE t (x); PRAGMA temp_store = 2; PRAGMA temp_store = 1;
