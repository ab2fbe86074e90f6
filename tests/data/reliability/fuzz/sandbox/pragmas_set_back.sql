PRAGMA cache_size = 5; PRAGMA busy_timeout = 1; PRAGMA recursive_triggers = 1;
PRAGMA automatic_index = 0; PRAGMA reverse_unordered_selects = 1; PRAGMA analysis_limit = 9;
PRAGMA temp_store = MEMORY; PRAGMA user_version = 99; PRAGMA application_id = 5;
PRAGMA defer_foreign_keys = 1; PRAGMA foreign_keys = 1;
