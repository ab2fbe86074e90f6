PRAGMA journal_size_limit = 5;
