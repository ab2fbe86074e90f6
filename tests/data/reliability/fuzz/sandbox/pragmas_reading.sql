PRAGMA table_info(adviser); PRAGMA integrity_check; PRAGMA quick_check;
PRAGMA foreign_key_check; PRAGMA database_list; PRAGMA page_size; PRAGMA encoding;
PRAGMA optimize; PRAGMA incremental_vacuum; PRAGMA shrink_memory; PRAGMA freelist_count;
