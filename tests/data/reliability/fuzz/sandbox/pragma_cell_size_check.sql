PRAGMA cell_size_check = 1;
