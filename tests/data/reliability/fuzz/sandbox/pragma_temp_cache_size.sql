PRAGMA temp.cache_size = 3;
