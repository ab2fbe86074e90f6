PRAGMA defer_foreign_keys = ON; INSERT INTO adviser VALUES (9, 'c', 77);
